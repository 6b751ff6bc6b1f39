// The main window's logic (frmMain without its widgets): the state every part of the window
// shares, its load and unload, the screens and status line, the co-brand additions, the layout and
// the hover tick. It owns the window's parts: the view pane (Browser), the tray (Tray), the keys
// and commands (Commands), the search run (Search) and the data update (Update), whose handlers the
// window calls on the part; the parts own the components they run. It draws through a MainView and
// lends each part the host it calls (MainHosts), so tests drive it without a display.
#pragma once

#include "main/mainhosts.h"
#include "main/mainjobs.h"
#include "main/mainscreens.h"
#include "main/mainstate.h"
#include "main/mainview.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kit {
struct FormLayout;
}

namespace Kestrune {

class DataUpdate;
class KitErrorEntry;
class MainBrowser;
class MainCommands;
class MainTray;
class SearchRun;

// The state every part shares (fBusy, intScreen …) is the shell's MainState, lent to the parts.
class MainShell : public MainState, private MainScreens {
public:
    MainShell(const MainHosts &hosts, MainView &view);
    ~MainShell();
    MainShell(const MainShell &) = delete;
    MainShell &operator=(const MainShell &) = delete;

    // The window's parts: the window and the tests call their handlers there.
    MainBrowser &Browser() { return *m_browser; }
    MainTray &Tray() { return *m_tray; }
    MainCommands &Commands() { return *m_commands; }

    // The partner logo's web page.
    std::string strLogoURL;

    // The outline's points (0 outside 0 to 40).
    static int16_t GP0X(int16_t n);
    static int16_t GP0Y(int16_t n);

    // Whether the tray icon shows, and showing or removing it (Tray()).
    bool InTray() const override;
    void SetInTray(bool inTray);

    // The load's own steps; the window's recipe has given it its icon, caption, outline, size,
    // place, taskbar button, pointer and layout before (see frmmain.h).
    void Form_Load();
    void Form_Unload();

    // Screens.
    void DisplayGraphics(int32_t screen) override;
    void Set_All_Invisible();
    void ConnectionStatus() override;
    void SetLegend(int16_t screen);

    // The browser pane as far as the load and the template lists need it; the rest is Browser().
    void LoadBrowser(const std::string &url, int16_t screen, bool applyTemplate) override;
    void LoadTemplates();
    std::string GetTemplate();
    void SelectDataView(int16_t view);
    void cboXSLT_Click(int16_t index);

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

    // The jobs that the tray and the keys start: the search run's and the data update's above.
    MainJobs jobs;

private:
    void CheckPatchFolder();

    // What the parts call back: the screens, the status line and the tray icon's state.
    MainScreens &Screens() { return *this; }

    // What the hover tick last gave the picture-swapping buttons their pictures by.
    struct HoverPictures {
        std::string under;
        bool session;
        bool operator==(const HoverPictures &) const = default;
    };
    std::optional<HoverPictures> m_hoverPictures;

    // A copy: the references outlive the shell.
    MainHosts m_hosts;
    MainView &m_view;
    std::unique_ptr<MainBrowser> m_browser;
    std::unique_ptr<MainCommands> m_commands;
    std::unique_ptr<MainTray> m_tray;
    // Where the shell's own procedures report.
    std::unique_ptr<KitErrorEntry> m_entry;
    std::unique_ptr<SearchRun> m_search;
    std::unique_ptr<DataUpdate> m_update;
};

} // namespace Kestrune
