// frmPreferences' logic: the window's fields, its loading, tabs and hover, the option rules,
// Apply and Close, the search-folder list and the actions, over the plain controls of
// controls.h. The Qt window (frmpreferences.h) shows the controls and forwards the user's input
// here. One object lives for the whole run: its fields keep their values from one opening to
// the next, while the controls are made afresh at each loading.
#pragma once

#include "preferences/controls.h"
#include "preferences/preferenceshost.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kstConfig {
class Settings;
}
namespace Kestrune {
class DataStores;
}

namespace preferences {

// A scanner the window recognises by its program in a chosen folder.
struct AVTool {
    std::string executable; // the file name as it must appear in the stored path
    std::string product;
    std::string logo;       // the picture store picAVLogo takes
};

// The rows the window fills at loading: the two Windows scanners as their Wine installations
// hold them, and ClamAV's command-line scanner.
std::vector<AVTool> DefaultAVTools();

// What the window needs of the main window and the client's connection.
class MainWindowLink {
public:
    virtual ~MainWindowLink() = default;
    // frmMain.InTray: the tray icon on or off at once.
    virtual void SetInTray(bool inTray) = 0;
    // frmMain.brwMain.Refresh.
    virtual void RefreshBrowser() = 0;
    virtual bool IsCurrentVersion(bool offerOptionalUpdate, bool &reportUpToDate) = 0;
    virtual void SendUserDetails(Kestrune::WindowHandle owner, const std::string &username) = 0;
    virtual void CloseApp(bool endAtOnce) = 0;
};

// Mouse pointers of the window.
inline constexpr int16_t PointerDefault = 0;
inline constexpr int16_t PointerHand = 99;

class Preferences {
public:
    // Edits `settings`; the resets work on `data`.
    Preferences(kstConfig::Settings &settings, Kestrune::DataStores &data, PreferencesHost &host, MainWindowLink &main);

    // The window's fields.
    bool fUnsavedChanges = false;
    bool fRestartNeeded = false;
    int16_t intCurrentTab = 0;
    bool fInStartupLoginClick = false;
    bool fInSystemTrayClick = false;
    std::vector<AVTool> AVTools;
    int16_t MousePointer = PointerDefault;

    // The window's handle while it is loaded: the owner of the messages and pickers it shows.
    Kestrune::WindowHandle hWnd = 0;
    // The program's name in the window's texts.
    std::string programName;
    // Unloads the window (Close); set by the window that shows this.
    std::function<void()> unloadWindow;
    // Gives a control the input focus; set by the window.
    std::function<void(std::string_view)> setFocus;

    Controls &Ctl() { return m_controls; }
    const Controls &Ctl() const { return m_controls; }

    // Loading: the controls afresh, the composed captions, every option hidden, the options from
    // the settings, the scanner table, the marks cleared and the opening tab shown.
    void Form_Load();
    // The balloon tips a loading gives, (control, text) in order; none while the stored
    // InterfaceEnableTooltips is off.
    std::vector<std::pair<std::string, std::string>> Tooltips();

    void GetSearchOptions(bool &progressBar, bool &message, bool &demos, bool &drivers);
    void SetGeneralOptions();
    void SetSearchOptions();
    void SetPluginsOptions();
    void SetStartupOptions();
    void SetAdvancedOptions();
    void txtAutoUpdatePeriod_Change();

    // Tabs and hover.
    void Set_Options_Invisible();
    void DisplayGraphics(int16_t tab);
    // x and y in twips from the strip's top left corner, as scaled on screen.
    void picTabs_MouseUp(int16_t button, int16_t shift, double x, double y);
    // windowVisible: whether the window shows; under: the name of the control under the cursor
    // ("" for none of the window's hot controls).
    void tmrMain_Timer(bool windowVisible, std::string_view under);

    // The user's input on the option controls.
    void BoxClicked(std::string_view box);   // the user ticks or unticks a box
    void LabelClick(std::string_view label); // the label toggles its box
    void TextTyped(std::string_view textBox, std::string text);
    // Focus leaving: true when the focus must stay (Cancel).
    bool txtAutoUpdatePeriod_Validate();
    void cboAutoUpdatePeriodUnits_Validate();
    void cboAutoUpdatePeriodUnits_Choose(int index);

    // The rules, also run directly by the loading.
    void chkAutoSystemTray_Click();
    void chkStartupLogin_Click();
    void chkAutoCheckData_Click();
    void chkStartupLatest_Click();
    void chkStartupRefresh_Click();
    void chkPluginsUseAVTool_Click();
    void chkGeneralEnableTooltips_Click();

    // Apply and Close.
    void butApply_Click();
    void butClose_Click();

    // The search-folder list.
    void butSearchAddPath_Click();
    void butSearchRemovePath_Click();
    void lstSearchInclude_KeyDown(int16_t keyCode, int16_t shift);
    void lstSearchInclude_Select(int index);

    // The actions.
    void butGeneralAccount_Click();
    void butGeneralSendDetails_Click();
    void butCheckVersion_Click();
    void butGeneralResetDownloadFolder_Click();
    void butGeneralPatch_Click();
    void butPluginsAV_Click();
    void Display_AVTool();
    void butMasterReset_Click();
    // The two flag resets run on a click (not on the focus, which tabbing gives too).
    void butSearchAutoManage_Click();
    void butSearchAutoTrack_Click();

    // Runs a button's handler by its name; false for a name that is no button.
    bool ClickButton(std::string_view button);

private:
    void WireHandlers();
    void IntroductionRule(std::string_view procedure, std::string_view own, std::string_view other);
    void Mark() { fUnsavedChanges = true; }
    int32_t Ask(const std::string &text, Kestrune::WindowHandle owner);
    void Tell(const std::string &text, Kestrune::WindowHandle owner);
    void Status(const std::string &text, uint32_t colour);
    std::string DisplayDate(const std::string &stored);
    std::string ChosenFolder(const std::string &prompt, bool newStyle);

    kstConfig::Settings &m_settings;
    Kestrune::DataStores &m_data;
    PreferencesHost &m_host;
    MainWindowLink &m_main;
    Controls m_controls;
};

// The period text as Apply stores it: a text holding a full stop is rounded half to even first;
// a value below 1 becomes 1. Nothing for a text that is no number.
std::optional<int32_t> NormalisedPeriod(std::string_view text);

} // namespace preferences
