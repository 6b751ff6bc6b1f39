/*
 * Drives the preferences form: it loads stored settings into the named controls, switches tabs and
 * hover pictures, and turns label clicks and typing into control changes. Form_Load is the entry
 * point. It resets the controls, wires the click and change handlers, hides every tab control,
 * fills each tab from the settings and then shows the starting tab. Most steps run through Routine
 * or Handler objects named after their procedure, which pass the step lambdas to the host's error
 * sink. The controls, the unsaved-changes and restart flags, the current tab and the AV tool list
 * are state that the handlers share.
 */
#include "preferences/preferences.h"

#include "preferences_p.h"

#include "files/userfolders.h"
#include "kit/shared.h"
#include "kstConfig/settings.h"
#include "services/basgeneral.h"
#include "services/dates.h"
#include "xml/xml.h"

namespace preferences {

// Three entries, each a program file name, a display name and a picture name. Form_Load copies
// this list into AVTools on every load.
std::vector<AVTool> DefaultAVTools()
{
    return {{"FSAV.EXE", "F-Secure", "swpAVLogoFSecure"},
            {"NAVW32.EXE", "Norton AntiVirus", "swpAVLogoNAV"},
            {"clamscan", "ClamAV", "swpAVLogoClamAV"}};
}

// The object keeps references to the settings, data stores, host and main-window link, so all four
// must outlive it. programName is read once here and reused in label and tooltip text.
Preferences::Preferences(kstConfig::Settings &settings, Kestrune::DataStores &data, PreferencesHost &host,
                         MainWindowLink &main)
    : programName(kit::ProgramName()), m_settings(settings), m_data(data), m_host(host), m_main(main)
{
}

// Must run after m_controls is replaced, because the new Controls object has no handlers yet. Ten
// boxes only mark the form as changed. The others go to handlers that can also affect related
// controls.
void Preferences::WireHandlers()
{
    Controls &c = m_controls;
    c.OnClick("chkGeneralEnableTooltips", [this] { chkGeneralEnableTooltips_Click(); });
    for (std::string_view box : {"chkGeneralUpdateReminder", "chkSearchMessage", "chkSearchProgressBar",
                                 "chkSearchDemos", "chkSearchDrivers", "chkStartupScreen", "chkStartupMinimise",
                                 "chkAutoDownloadData", "chkAutoRefresh", "chkConnectionAutoDial"})
        c.OnClick(box, [this] { Mark(); });
    c.OnClick("chkPluginsUseAVTool", [this] { chkPluginsUseAVTool_Click(); });
    c.OnClick("chkStartupLogin", [this] { chkStartupLogin_Click(); });
    c.OnClick("chkStartupLatest", [this] { chkStartupLatest_Click(); });
    c.OnClick("chkStartupRefresh", [this] { chkStartupRefresh_Click(); });
    c.OnClick("chkAutoSystemTray", [this] { chkAutoSystemTray_Click(); });
    c.OnClick("chkAutoCheckData", [this] { chkAutoCheckData_Click(); });
    c.OnChange("txtAutoUpdatePeriod", [this] { txtAutoUpdatePeriod_Change(); });
    c.OnChange("txtGeneralAccount", [this] { Mark(); });
}

// ---- Loading ----

void Preferences::Form_Load()
{
    // Starting from fresh controls means a second load keeps no values, visibility or handlers
    // from the first.
    m_controls = Controls();
    WireHandlers();
    kstConfig::Settings &settings = m_settings;
    Handler load(m_host.Errors(), "Form_Load");
    load.Run(
        [&] {
            m_controls["lblGeneralEnableTooltips"].text = "Enable Tooltips (Requires re-start of " + programName + ")";
        },
        [&] { m_controls["lblGeneralUpdateReminder"].text = "Remind me about " + programName + " updates"; },
        [&] { Set_Options_Invisible(); }, [&] { SetGeneralOptions(); }, [&] { SetSearchOptions(); },
        [&] { SetPluginsOptions(); }, [&] { SetStartupOptions(); }, [&] { SetAdvancedOptions(); },
        [&] { AVTools = DefaultAVTools(); }, [&] { fUnsavedChanges = false; }, [&] { fRestartNeeded = false; },
        [&] {
            // With no stored search path the form opens on the Search tab (2) so the user can add
            // one; otherwise it opens on General (1).
            intCurrentTab = settings.SearchPath().empty() ? 2 : 1;
            DisplayGraphics(intCurrentTab);
        });
}

// Returns control-name and tip pairs, or an empty list when tooltips are turned off in the
// settings. LineBreak splits the longer tips across lines, and the folder tip is shared by
// butGeneralPatch and picPatchPath.
std::vector<std::pair<std::string, std::string>> Preferences::Tooltips()
{
    std::vector<std::pair<std::string, std::string>> tips;
    Handler load(m_host.Errors(), "Form_Load");
    load.Run([&] {
        if (!m_settings.InterfaceEnableTooltips())
            return;
        const std::string br(LineBreak);
        const std::string &p = programName;
        const std::string patch = "Choose a folder where you would like" + br + p + " to store Game Patches";
        tips = {
            {"butCheckVersion", "Check for the latest" + br + "version of " + p},
            {"butGeneralAccount", "Edit your " + p + " account details"},
            {"butGeneralPatch", patch},
            {"picPatchPath", patch},
            {"butPluginsAV", "Tell " + p + " where your Anti-Virus" + br + "Tool is (to allow auto-scan on download)"},
            {"chkGeneralEnableTooltips", "Display tips on mouse over"},
            {"chkGeneralUpdateReminder", p + " will warn you when you" + br + "need to update " + p},
            {"chkStartupScreen", "Show the start-up screen on loading " + p},
            {"chkStartupLogin", p + " will auto-login on startup"},
            {"chkStartupLatest", p + " will auto-login and" + br + "'Get Latest Updates' automatically"},
            {"chkStartupRefresh", p + " will auto-login and" + br + " auto-refresh on startup"},
            {"chkStartupMinimise", p + " will minimise to" + br + " the system tray on startup"},
            {"picSearchPaths", "Point Kestrunes to your Games folder (Fast)" + br + "Or to the drive root (slower search)"},
            {"chkSearchDemos", p + " will check for Demos whilst it searches!"},
            {"chkSearchDrivers", p + " will check for Drivers whilst it searches!"},
            {"chkSearchProgressBar", "Show progress bar on search" + br + "(Slower with lots of games)"},
            {"chkSearchMessage", "Show summary message after search completes"},
            {"butSearchAutoTrack", p + " will ask about game changes"},
            {"butSearchAutoManage", p + " will ask about" + br + "duplicate games"},
            {"butMasterReset", "Clear out data files.  Ensure that" + br + "you do a 'Get Latest Updates' and a new search"},
            {"chkAutoSystemTray", "Don't close " + p + ", place it in the system tray instead"},
            {"chkAutoCheckData", "Check for latest data periodically"},
            {"chkAutoDownloadData", "Download the latest data automatically"},
            {"chkAutoRefresh", "Refresh 'My Games' automatically after downloading the latest data"},
        };
    });
    return tips;
}

// The defaults leave the progress bar off and the message, demos and drivers on. Each output is
// true only when its attribute text is exactly "1", so s_progress_bar="1" gives true and any other
// value gives false.
void Preferences::GetSearchOptions(bool &progressBar, bool &message, bool &demos, bool &drivers)
{
    Routine proc(m_host.Errors(), "GetSearchOptions");
    xml::Document document;
    std::string progressText = "0", messageText = "1", demosText = "1", driversText = "1";
    proc.Run(
        [&] {
            // XML that fails to load is replaced by an empty root, so each lookup below finds
            // nothing and the defaults stand.
            if (!document.LoadXml(m_settings.SearchOptions()))
                document.LoadXml("<kst_searchoptions/>");
        },
        [&] {
            // The row with type pair 2/1 holds both the progress-bar and message flags. Demos come
            // from row 2/2 and drivers from row 5/1, each through s_include.
            const xml::Node games = document.SelectSingleNode(".//s[@s_a_type='2' && @s_e_type='1']");
            if (games) {
                progressText = Kestrune::ConvNull<std::string>(games.GetAttribute("s_progress_bar"), "0");
                messageText = Kestrune::ConvNull<std::string>(games.GetAttribute("s_message"), "1");
            }
        },
        [&] {
            const xml::Node row = document.SelectSingleNode(".//s[@s_a_type='2' && @s_e_type='2']");
            demosText = Kestrune::ConvNull<std::string>(row.GetAttribute("s_include"), "1");
        },
        [&] {
            const xml::Node row = document.SelectSingleNode(".//s[@s_a_type='5' && @s_e_type='1']");
            driversText = Kestrune::ConvNull<std::string>(row.GetAttribute("s_include"), "1");
        });
    progressBar = progressText == "1";
    message = messageText == "1";
    demos = demosText == "1";
    drivers = driversText == "1";
}

namespace {

// Converts a setting to the 1/0 value that check boxes hold.
int16_t Tick(bool on) { return on ? 1 : 0; }

} // namespace

void Preferences::SetGeneralOptions()
{
    kstConfig::Settings &s = m_settings;
    Routine proc(m_host.Errors(), "SetGeneralOptions");
    proc.Run([&] { m_controls.SetText("txtGeneralAccount", s.Username()); },
             [&] { m_controls.SetText("txtGeneralPatch", files::LocalPath(s.PatchPath())); },
             [&] { m_controls.SetValue("chkGeneralEnableTooltips", Tick(s.InterfaceEnableTooltips())); },
             [&] { m_controls.SetValue("chkGeneralUpdateReminder", Tick(s.InterfaceUpdateReminder())); });
}

void Preferences::SetSearchOptions()
{
    Routine proc(m_host.Errors(), "SetSearchOptions");
    // These starting values match GetSearchOptions's defaults, so the boxes still get sensible
    // values if that step fails.
    bool progressBar = false, message = true, demos = true, drivers = true;
    proc.Run([&] { GetSearchOptions(progressBar, message, demos, drivers); },
             [&] { m_controls.SetValue("chkSearchProgressBar", Tick(progressBar)); },
             [&] { m_controls.SetValue("chkSearchMessage", Tick(message)); },
             [&] { m_controls.SetValue("chkSearchDemos", Tick(demos)); },
             [&] { m_controls.SetValue("chkSearchDrivers", Tick(drivers)); },
             [&] {
                 Control &list = m_controls["lstSearchInclude"];
                 list.rows.clear();
                 list.listIndex = -1;
                 const std::string path = m_settings.SearchPath();
                 if (path.empty())
                     return;
                 // Splits the stored path on '|' into one row per folder. "a|b" gives rows "a" and
                 // "b", and "a|" gives "a" and an empty row. On the last piece bar is npos, so
                 // substr takes the rest of the string.
                 size_t from = 0;
                 for (;;) {
                     const size_t bar = path.find('|', from);
                     list.rows.push_back(path.substr(from, bar - from));
                     if (bar == std::string::npos)
                         break;
                     from = bar + 1;
                 }
             },
             [&] { m_controls["txtSearchInfo"].visible = m_controls["lstSearchInclude"].rows.empty(); });
}

void Preferences::SetPluginsOptions()
{
    kstConfig::Settings &s = m_settings;
    Routine proc(m_host.Errors(), "SetPluginsOptions");
    // The user sees, and Apply keeps, the Linux path; an older drive-form value reads through it.
    proc.Run([&] { m_controls.SetText("txtPluginsAVToolPath", files::LocalPath(s.PluginsAVToolPath())); },
             [&] {
                 // This reads the path text set by the previous step, so the order matters. The
                 // box is ticked only when the setting is on and a tool path is present.
                 m_controls.SetValue("chkPluginsUseAVTool",
                                     Tick(s.PluginsUseAVTool() && !m_controls["txtPluginsAVToolPath"].text.empty()));
             });
}

void Preferences::SetStartupOptions()
{
    kstConfig::Settings &s = m_settings;
    Routine proc(m_host.Errors(), "SetStartupOptions");
    proc.Run([&] { m_controls.SetValue("chkStartupLogin", Tick(s.StartupLogin())); },
             [&] {
                 // Getting latest data or refreshing on start-up rules out the start-up screen.
                 // The setting is cleared here, during loading, before the next step reads it, so
                 // the box shows 0 and stays disabled.
                 if (s.StartupLatest() || s.StartupRefresh()) {
                     // The label stays enabled: it still toggles the disabled box.
                     m_controls["chkStartupScreen"].enabled = false;
                     s.SetStartupScreen(false);
                 }
             },
             [&] { m_controls.SetValue("chkStartupScreen", Tick(s.StartupScreen())); },
             [&] { m_controls.SetValue("chkStartupLatest", Tick(s.StartupLatest())); },
             [&] { m_controls.SetValue("chkStartupRefresh", Tick(s.StartupRefresh())); },
             [&] { m_controls.SetValue("chkStartupMinimise", Tick(s.StartupMinimise())); });
}

// Reformats a stored date in the host's display format. Text that does not parse is shown
// unchanged.
std::string Preferences::DisplayDate(const std::string &stored)
{
    const auto date = Kestrune::ParseDate(stored);
    return date ? Kestrune::FormatDate(*date, m_host.DateDisplayFormat()) : stored;
}

void Preferences::SetAdvancedOptions()
{
    kstConfig::Settings &s = m_settings;
    Routine proc(m_host.Errors(), "SetAdvancedOptions");
    proc.Run([&] { m_controls.SetValue("chkAutoSystemTray", Tick(s.AutoSystemTray())); },
             [&] { chkAutoSystemTray_Click(); },
             [&] { m_controls.SetValue("chkAutoCheckData", Tick(s.AutoCheckData())); },
             [&] { m_controls.SetText("txtAutoUpdatePeriod", std::to_string(s.AutoUpdatePeriod())); },
             [&] {
                 const std::string units = s.AutoUpdatePeriodUnits();
                 Control &list = m_controls["cboAutoUpdatePeriodUnits"];
                 // Only "Hour(s)" (index 0) and "Day(s)" (index 1) are accepted. Any other stored
                 // unit, such as "Week(s)", resets the period to 1 and the units to Day(s).
                 if (units == "Hour(s)" || units == "Day(s)") {
                     list.text = units;
                     list.listIndex = units == "Hour(s)" ? 0 : 1;
                 } else {
                     m_controls.SetText("txtAutoUpdatePeriod", "1");
                     list.text = "Day(s)";
                     list.listIndex = 1;
                 }
             },
             [&] { m_controls.SetValue("chkAutoDownloadData", Tick(s.AutoDownloadData())); },
             [&] { m_controls["lblAutoLastData"].text = DisplayDate(m_host.LastDatabaseUpdate()); },
             [&] { m_controls["lblAutoLastCheck"].text = DisplayDate(s.AutoLastCheck()); },
             [&] { m_controls["lblAutoNextCheck"].text = DisplayDate(s.AutoNextCheck()); },
             [&] { m_controls.SetValue("chkAutoRefresh", Tick(s.AutoRefresh())); },
             [&] { m_controls.SetValue("chkConnectionAutoDial", Tick(s.ConnectionAutoDial())); });
}

void Preferences::txtAutoUpdatePeriod_Change()
{
    Handler proc(m_host.Errors(), "txtAutoUpdatePeriod_Change");
    proc.Run([&] { Mark(); });
}

// ---- Tabs and hover ----

void Preferences::Set_Options_Invisible()
{
    Routine proc(m_host.Errors(), "Set_Options_Invisible");
    // Each name is hidden in its own step, so one failing control does not stop the rest from
    // being hidden.
    for (std::string_view name : HideOrder())
        proc.Run([&] { m_controls[name].visible = false; });
}

void Preferences::DisplayGraphics(int16_t tab)
{
    Routine proc(m_host.Errors(), "DisplayGraphics");
    // Hiding everything first ensures that no control from the previous tab stays visible. A tab
    // outside 1 to 5 then leaves the form with every tab control hidden and the tab picture
    // unchanged.
    proc.Run([&] { Set_Options_Invisible(); });
    if (tab < 1 || tab > 5)
        return;
    proc.Run([&] { m_controls["picTabs"].picture = std::string(TabPicture(tab)); });
    for (std::string_view name : TabControls(tab)) {
        // The help text follows the list rather than the tab: it appears only when no search
        // folder is listed.
        if (name == "txtSearchInfo") {
            proc.Run([&] { m_controls[name].visible = m_controls["lstSearchInclude"].rows.empty(); });
            continue;
        }
        // The AV logo is refreshed through Display_AVTool before it is shown.
        if (name == "picAVLogo")
            proc.Run([&] { Display_AVTool(); });
        proc.Run([&] { m_controls[name].visible = true; });
    }
}

void Preferences::picTabs_MouseUp(int16_t button, int16_t, double x, double y)
{
    Handler proc(m_host.Errors(), "picTabs_MouseUp");
    // Divides out the DPI factor so the Band limits work at any scale. With a factor of 1.5, x =
    // 1500 becomes 1000, which selects tab 2.
    const double factor = m_settings.InterfaceDPIFactor();
    x /= factor;
    y /= factor;
    // Only button 1, and only a click inside the tab strip's vertical span of 90 to 345, switches
    // tabs.
    if (button != 1 || y < 90 || y > 345)
        return;
    proc.Run([&] {
        if (const int16_t tab = TabAt(x); tab != 0)
            intCurrentTab = tab;
    });
    // Redraws even when the click fell between bands and the tab did not change.
    proc.Run([&] { DisplayGraphics(intCurrentTab); });
}

// Does nothing while the window is hidden. Otherwise each hover button gets its Over or Default
// picture depending on whether it is under the pointer.
void Preferences::tmrMain_Timer(bool windowVisible, std::string_view under)
{
    if (!windowVisible)
        return;
    Handler proc(m_host.Errors(), "tmrMain_Timer");
    bool hot = under == "picTabs";
    for (const ButtonRow &button : PictureButtons()) {
        proc.Run([&] {
            const bool over = under == button.name;
            m_controls[button.name].picture = "swp" + std::string(button.pictures) + (over ? "Over" : "Default");
            hot = hot || over;
        });
    }
    // The hand pointer shows over the tab strip or any hover button.
    MousePointer = hot ? PointerHand : PointerDefault;
}

// ---- The user's input on option controls ----

void Preferences::BoxClicked(std::string_view box)
{
    // Clicks on a disabled box are ignored. Otherwise the value flips between 0 and 1.
    const Control &control = m_controls[box];
    if (!control.enabled)
        return;
    m_controls.SetValue(box, control.value != 0 ? 0 : 1);
}

// Finds the Boxes row whose label was clicked and flips its box, reporting errors under the
// label's name plus "_Click". An unknown label does nothing, and only the first matching row is
// used.
void Preferences::LabelClick(std::string_view label)
{
    for (const BoxRow &row : OptionBoxes()) {
        if (row.label != label)
            continue;
        const std::string procedure = std::string(label) + "_Click";
        Handler proc(m_host.Errors(), procedure);
        proc.Run([&] {
            // The tray rule disables the minimise box but not its label.
            if (row.box == "chkStartupMinimise" && !m_controls[row.box].enabled)
                return;
            // A disabled label raises no click.
            if (!m_controls[row.label].enabled)
                return;
            m_controls.SetValue(row.box, m_controls[row.box].value != 0 ? 0 : 1);
        });
        return;
    }
}

// Typed text goes through SetText, just like text loaded from the settings.
void Preferences::TextTyped(std::string_view textBox, std::string text)
{
    m_controls.SetText(textBox, std::move(text));
}

} // namespace preferences
