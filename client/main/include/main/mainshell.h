// The main window's logic (frmMain without its widgets): the state every part of the window
// shares, the component objects it owns, its load and unload, the screens and status line, the
// co-brand additions, the layout and the hover tick. It draws through a MainView and reaches the
// program through a MainHost, so tests drive it without a display.
#pragma once

#include "main/browserpane.h"
#include "main/dataupdate.h"
#include "main/mainhost.h"
#include "main/mainjobs.h"
#include "main/mainview.h"
#include "main/searchrun.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace brcLocator {
class Search;
class Compare;
class Filter;
}
namespace qvxTransfer {
class HTTP;
}
namespace kit {
struct FormLayout;
}
namespace xml {
class Document;
}

namespace Kestrune {

inline constexpr std::string_view MainModule = "frmMain";

class MainShell : private TrayIconEvents, private BrowserPaneEvents {
public:
    MainShell(MainHost &host, MainView &view);
    ~MainShell();
    MainShell(const MainShell &) = delete;
    MainShell &operator=(const MainShell &) = delete;

    // The window's state, shared by all its procedures.
    bool fBusy = false;
    bool fAutomatedRun = false;
    int16_t intScreen = ScreenStart;
    int16_t intView = ScreenStart;
    std::unique_ptr<xml::Document> objEventsDOM;
    std::string strLogoURL;

    // The component objects, from the load to the unload.
    std::unique_ptr<brcLocator::Search> kstSearch;
    std::unique_ptr<brcLocator::Compare> kstCompare;
    std::unique_ptr<brcLocator::Filter> kstFilter;
    std::unique_ptr<qvxTransfer::HTTP> kstFileTransfer;
    std::unique_ptr<TrayIcon> kstSysTray;

    // The outline's points (0 outside 0 to 40).
    static int16_t GP0X(int16_t n);
    static int16_t GP0Y(int16_t n);

    bool InTray() const;
    void SetInTray(bool inTray);

    // The load's own steps; the window's recipe has given it its icon, caption, outline, size,
    // place, taskbar button, pointer and layout before (see frmmain.h).
    void Form_Load();
    void Form_Unload();

    // Screens.
    void DisplayGraphics(int32_t screen);
    void Set_All_Invisible();
    void ConnectionStatus();
    void SetLegend(int16_t screen);

    // The browser pane as far as the load and the template lists need it.
    void LoadBrowser(const std::string &url, int16_t screen, bool applyTemplate);
    void LoadTemplates();
    std::string GetTemplate();
    void SelectDataView(int16_t view);
    void cboXSLT_Click(int16_t index);
    // The rest of the data views and the pane (mainshell_views.cpp).
    void DisplayHTML(const std::string &html);
    // The pane's laid-out width.
    static constexpr int32_t PaneWidth = 7920; // twips

    // Tabs and web-page buttons (mainshell_tabs.cpp). X and Y in twips within the strip.
    void picTabs_MouseUp(int16_t button, int16_t shift, double x, double y);
    void butBrowserHome_Click();
    void butBrowserBack_Click();
    void butBrowserFwd_Click();
    void butBrowserRefresh_Click();
    void butBrowserDemos_Click();
    void butBrowserOther_Click();
    void butBrowserNews_Click();
    void butBrowserForums_Click();
    void butBrowserSupported_Click();
    void butBrowserAccount_Click();
    void butBrowserLaunch_Click();
    void butBrowserEmail_Click();

    // Co-brand.
    void ApplySkinPictures();
    void BrandApp();
    void picLogo_Click();
    void butKovexLink_Click();

    // Layout and hover: PositionGraphics places and scales the window's layout model (the window
    // applies it); the tick runs every 50 ms.
    void PositionGraphics(kit::FormLayout &form);
    void tmrMain_Timer();

    // The tooltips of the load, in order: control and text.
    std::vector<std::pair<std::string, std::string>> ToolTips();

    // The search run with the saving of its results, and the data update: parts of the window of
    // their own, over its state.
    SearchRun &Search() { return *m_search; }
    DataUpdate &Update() { return *m_update; }

    // Start-up actions, automation and tray (mainshell_tray.cpp). The timer's interval:
    static constexpr int AutomationInterval = 60000; // ms
    MainJobs jobs;
    // The window's activation: the start-up actions, on the first one only.
    void Form_Activate();
    void tmrAutomation_Timer();
    void kstSysTray_MouseDown(int16_t button);
    void kstSysTray_MouseDblClick(int16_t button);
    void kstSysTray_MenuClick(int16_t index);

    // Keys, caption box and commands (mainshell_commands.cpp). Key codes and the shift state
    // (1 Shift, 2 Ctrl, 4 Alt) as the desktop's virtual keys give them; x in twips from the
    // caption box's left edge.
    void Form_KeyDown(int16_t keyCode, int16_t shift);
    void picControlBox_MouseUp(int16_t button, int16_t shift, float x, float y);
    void butLogin_Click();
    void butPreferences_Click();
    void butAbout_Click();
    void butHelp_Click();
    void butSignUp_Click();
    void chkStartupScreen_Click();
    void lblStartupScreen_Click();

private:
    static constexpr int16_t ScreenStart = 5;

    // Tray icon events: the tray part of the window handles them.
    void MouseDown(int16_t button) override;
    void MouseDblClick(int16_t button) override;
    void MenuClick(int16_t index) override;
    // View pane events: the data views part of the window handles them.
    void BeforeNavigate2(const std::string &url, bool &cancel) override;
    void DocumentComplete(const std::string &url) override;
    void NavigateError(const std::string &url, int32_t statusCode, bool &cancel) override;

    void CheckPatchFolder();

    // The data views' side (mainshell_views.cpp).
    void DispatchViewLink(const std::string &url);
    bool ViewLinksHonoured();
    bool IsLoginServerPage(const std::string &url);
    // The tabs' side (mainshell_tabs.cpp).
    void ShowServerPage(std::string_view procedure, std::string_view path);
    void ShowOfflinePage();
    // Set on the first activation.
    bool m_activated = false;

    class Listeners;
    MainHost &m_host;
    MainView &m_view;
    std::unique_ptr<Listeners> m_listeners;
    std::unique_ptr<SearchRun> m_search;
    std::unique_ptr<DataUpdate> m_update;
};

} // namespace Kestrune
