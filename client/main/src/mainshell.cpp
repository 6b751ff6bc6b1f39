/*
 * Runs the main window: it builds the browser, command, tray, search and update helpers over one
 * shared view and host set, then drives screens, templates, branding and the timers through them.
 * Each handler wraps its steps in a logged Procedure whose Run executes the given lambdas in turn
 * under the error entry. Screen state lives in intScreen and intView: DisplayGraphics hides every
 * screen control, then shows the chosen screen's set, and LoadBrowser shows a screen before
 * navigating the embedded browser. fBusy is raised while the template combos are refilled, and the
 * main timer keeps hover pictures, the partner panel and the pointer in step with the pointer
 * position and the session.
 */
#include "main/mainshell.h"

#include "kiterrorentry_p.h"
#include "main/cobrand.h"
#include "main/mainbrowser.h"
#include "main/maincommands.h"
#include "main/mainlayout.h"
#include "main/maintray.h"
#include "main/screens.h"

#include "main/dataupdate.h"
#include "main/searchrun.h"

#include "com/text.h"
#include "xml/xml.h"

#include "kit/formlayout.h"

#include <limits>

namespace Kestrune {

namespace {

using logger::Procedure;
using kit::FollowAnswer;

// Control names of the two template combos. In both, index 0 is the "My" list template and index 1
// the "Version Management Console" template, as LoadTemplates fills them and GetTemplate and
// SelectDataView read them.
constexpr std::string_view GamesList = "cboXSLT(0)";
constexpr std::string_view DriversList = "cboXSLT(1)";

} // namespace

// MainTray receives *m_commands, so m_commands must be constructed first, which the language ties
// to declaration order and not to this list. jobs is handed to several helpers by reference before
// its callbacks are assigned below.
MainShell::MainShell(const MainHosts &hosts, MainView &view)
    : m_hosts(hosts),
      m_view(view),
      m_browser(std::make_unique<MainBrowser>(*this, hosts.program, hosts.browser, view, Screens())),
      m_commands(std::make_unique<MainCommands>(*this, m_hosts, view, Screens(), jobs)),
      m_tray(std::make_unique<MainTray>(*this, hosts.program, hosts.tray, view, Screens(), jobs, *m_commands)),
      m_entry(std::make_unique<KitErrorEntry>(hosts.program.Kit())),
      m_search(std::make_unique<SearchRun>(*this, hosts.program, hosts.search, hosts.objects, view, Screens(), jobs)),
      m_update(std::make_unique<DataUpdate>(*this, hosts.program, hosts.search, hosts.objects, view, Screens(), jobs))
{
    // These callbacks let the command, tray and key handlers reach the update and search runs
    // through the shell. The lambdas capture this, so they are valid only while the shell lives.
    jobs.GetLatestData = [this](bool fDownload, bool fRefresh) { return m_update->GetLatestData(fDownload, fRefresh); };
    jobs.butGamesSearch_Click = [this] { m_search->butGamesSearch_Click(); };
    jobs.butGamesRefresh_Click = [this] { m_search->butGamesRefresh_Click(); };
}

MainShell::~MainShell() = default;

int16_t MainShell::GP0X(int16_t n)
{
    return kit::GP0X(MainOutline(), n);
}

int16_t MainShell::GP0Y(int16_t n)
{
    return kit::GP0Y(MainOutline(), n);
}

// The tray state is held by MainTray alone; the shell only forwards reads and writes.
bool MainShell::InTray() const
{
    return m_tray->InTray();
}

void MainShell::SetInTray(bool inTray)
{
    m_tray->SetInTray(inTray);
}

// The pairs are built on each call, so every tip that names the program uses its current name.
// "\r\n" splits a tip over two lines.
std::vector<std::pair<std::string, std::string>> MainShell::ToolTips()
{
    const std::string name = m_hosts.program.ProgramName();
    return {
        {"butLogin", "Log onto the " + name + " server"},
        {"butGetLatest", "Download the latest game and patch info\r\nfrom the " + name + " servers"},
        {"butGamesSearch", "Search specified drive(s)\r\nfor installed games"},
        {"butGamesRefresh", "Check to see if your installed\r\ngames have changed"},
        {"butDriversSearch", "Search for graphics drivers"},
        {"butDriversRefresh", "Check to see if your graphics drivers have changed"},
        {"butPreferences", "Change " + name + " Preferences"},
        {"PicFSecure", "Protected by F-Secure"},
        {"butBrowserHome", name + " Homepage"},
        {"butBrowserFwd", "Forward"},
        {"butBrowserBack", "Backward"},
        {"butBrowserRefresh", "Refresh"},
        {"butBrowserNews", "Latest " + name + " News"},
        {"butBrowserForums", "Goto the " + name + " Forums"},
        {"butBrowserSupported", "Check which Games are Supported!"},
        {"butBrowserAccount", "Goto My Account"},
        {"butBrowserDemos", "Find out about new demos"},
        {"butBrowserOther", "Find out about other downloads"},
        {"butBrowserLaunch", "Launch a Browser Window"},
        {"butBrowserEmail", "e-mail Brindlecote Software"},
    };
}

// The order matters. Search and update load before the tray's menu and icon, and the data and
// patch folders are checked before the templates load. intView and intScreen are set before the
// first DisplayGraphics or LoadBrowser reads them.
void MainShell::Form_Load()
{
    Procedure load(*m_entry, MainModule, "Form_Load", FollowAnswer);
    m_search->Load(load);
    m_update->Load(load);
    // Built with busy false and screen 0; kstSysTray_MouseDown later rebuilds it from fBusy and
    // intScreen.
    load.Run([&] { m_hosts.tray.CreateSystemMenu(false, 0); });
    m_tray->LoadSysTray(load);
    load.Run([&] { ApplySkinPictures(); },
             [&] { BrandApp(); },
             [&] {
                 const std::string dataPath = m_hosts.shell.DataPath();
                 if (!m_hosts.shell.FolderExists(dataPath))
                     m_hosts.shell.CreateFolder(dataPath);
             },
             [&] { CheckPatchFolder(); },
             [&] {
                 if (m_hosts.shell.InterfaceEnableTooltips())
                     for (const auto &[control, text] : ToolTips())
                         m_view.AddToolTip(control, text);
             },
             [&] { LoadTemplates(); },
             [&] {
                 // Both start at the games view, so the first DisplayGraphics copies a defined
                 // screen into intView.
                 intView = ScreenGamesView;
                 intScreen = ScreenGamesView;
             },
             [&] {
                 // The games data opens with applyTemplate false, so the stored game template is
                 // not rewritten at start-up.
                 if (m_hosts.shell.StartupScreen())
                     DisplayGraphics(ScreenIntroduction);
                 else
                     LoadBrowser(m_hosts.program.GameDataFile(), intScreen, false);
             },
             [&] { fAutomatedRun = false; },
             [&] { m_view.SetKeyPreview(true); });
}

// A missing drive is only reported and nothing is created. The folder is created only when its
// drive exists.
void MainShell::CheckPatchFolder()
{
    const std::string patchPath = m_hosts.shell.PatchPath();
    if (!m_hosts.shell.DriveExists(patchPath)) {
        m_view.ShowErrorWindow("Error", "The drive containing your patches folder '" + patchPath +
                                            "' cannot be found.\r\n\r\nPlease select another location from within "
                                            "'Preferences' or reconnect the drive.");
    } else if (!m_hosts.shell.FolderExists(patchPath)) {
        m_hosts.shell.CreateFolder(patchPath);
    }
}

void MainShell::Form_Unload()
{
    Procedure unload(*m_entry, MainModule, "Form_Unload", FollowAnswer);
    unload.Run([&] { m_view.ReleaseRegion(); }, [&] { m_hosts.tray.DestroySystemMenu(); });
    m_update->Unload(unload);
    m_search->Unload(unload);
    unload.Run([&] { m_tray->kstSysTray.reset(); });
}

// A positive screen moves the current intScreen into intView and then becomes intScreen. Zero or a
// negative value changes neither, and only redraws the controls. Every control is hidden before
// the chosen set is shown, so nothing from the previous screen stays visible.
void MainShell::DisplayGraphics(int32_t screen)
{
    Procedure proc(*m_entry, MainModule, "DisplayGraphics");
    if (screen > 0) {
        proc.Run([&] { intView = intScreen; },
                 [&] {
                     // Example: 40000 is above 32767 and throws here, so intScreen keeps its value
                     // instead of being truncated by the cast.
                     if (screen > std::numeric_limits<int16_t>::max())
                         throw com::Error(com::OverflowError, "", "Overflow");
                     intScreen = static_cast<int16_t>(screen);
                 });
    }
    ScreenShown shown;
    proc.Run([&] { Set_All_Invisible(); },
             [&] {
                 // The partner link shows only on the drivers view, and only for skins that
                 // ShowsPartnerLink accepts.
                 const bool partnerLink =
                     screen == ScreenDriversView && ShowsPartnerLink(m_hosts.browser.InterfaceSkinID());
                 shown = ControlsOfScreen(screen, intView, partnerLink);
             },
             [&] {
                 // On every screen; where the web-page buttons show, they lie above it.
                 if (ShowsAntiVirusBadge(m_hosts.shell.PluginsUseAVTool(), m_hosts.shell.PluginsAVToolPath()))
                     m_view.SetVisible("PicFSecure", true);
             },
             [&] { ConnectionStatus(); });
    // An empty tabPicture leaves picTabs as it was.
    if (!shown.tabPicture.empty())
        proc.Run([&] { m_view.SetPicture("picTabs", shown.tabPicture); });
    for (std::string_view control : shown.controls)
        proc.Run([&] { m_view.SetVisible(control, true); });
    // For a non-positive argument, intScreen is still the earlier screen, so the legend follows
    // that screen.
    proc.Run([&] { SetLegend(intScreen); });
}

void MainShell::Set_All_Invisible()
{
    Procedure proc(*m_entry, MainModule, "Set_All_Invisible");
    for (std::string_view control : ScreenControls())
        proc.Run([&] { m_view.SetVisible(control, false); });
}

void MainShell::ConnectionStatus()
{
    Procedure proc(*m_entry, MainModule, "ConnectionStatus");
    proc.Run([&] {
        // A positive session ID counts as logged in. Zero or below shows Offline in dark red.
        if (m_hosts.tray.SessionID() > 0) {
            m_view.SetCaption("lblStatus", "Online - '" + m_hosts.shell.Username() + "' connected to " +
                                               m_hosts.browser.LoginServer());
            m_view.SetForeColor("lblStatus", ColourBlack);
        } else {
            m_view.SetCaption("lblStatus", "Offline");
            m_view.SetForeColor("lblStatus", ColourDarkRed);
        }
    });
}

// LegendView chooses the view whose legend applies, and any view other than games or drivers shows
// none. Index 0 of that view's combo shows the "My" legend and index 1 the console legend. Any
// other index shows neither. This method only ever makes a legend visible.
void MainShell::SetLegend(int16_t screen)
{
    Procedure proc(*m_entry, MainModule, "SetLegend");
    proc.Run([&] {
        const int16_t view = LegendView(screen, intView);
        if (view != ScreenGamesView && view != ScreenDriversView)
            return;
        const int32_t entry = m_view.ListIndex(view == ScreenGamesView ? GamesList : DriversList);
        if (entry == 0)
            m_view.SetVisible("picLegend_MyGames", true);
        else if (entry == 1)
            m_view.SetVisible("picLegend_VMC", true);
    });
}

// The screen is shown first, so the template step reads the updated intScreen. With applyTemplate,
// the combo's choice is stored as the game or driver template. The URL's cache entry is deleted
// and any load is stopped before Navigate2 starts the new one.
void MainShell::LoadBrowser(const std::string &url, int16_t screen, bool applyTemplate)
{
    Procedure proc(*m_entry, MainModule, "LoadBrowser");
    proc.Run([&] { DisplayGraphics(screen); });
    if (applyTemplate) {
        proc.Run([&] {
            const std::string file = GetTemplate();
            if (intScreen == ScreenGamesView)
                m_hosts.shell.SetGameTemplate(file);
            else if (intScreen == ScreenDriversView)
                m_hosts.shell.SetDriverTemplate(file);
        });
    }
    proc.Run([&] { m_view.brwMain().DeleteUrlCacheEntry(url); }, [&] { m_view.brwMain().Stop(); },
             [&] { m_view.brwMain().Navigate2(url); });
}

// Returns an empty string for any screen other than games or drivers. Combo index 1 gives the
// console template; 0, or any other index, gives the "My" template.
std::string MainShell::GetTemplate()
{
    std::string file;
    Procedure proc(*m_entry, MainModule, "GetTemplate");
    proc.Run([&] {
        if (intScreen == ScreenGamesView)
            file = m_view.ListIndex(GamesList) == 1 ? "VMCGames.xslt" : "MyGames.xslt";
        else if (intScreen == ScreenDriversView)
            file = m_view.ListIndex(DriversList) == 1 ? "VMCDrivers.xslt" : "MyDrivers.xslt";
    });
    return file;
}

// fBusy is held while the combos are cleared, refilled and given their indexes, so cboXSLT_Click
// returns early for any click these changes raise and does not reload the browser.
void MainShell::LoadTemplates()
{
    Procedure proc(*m_entry, MainModule, "LoadTemplates");
    proc.Run([&] { fBusy = true; },
             [&] {
                 m_view.ClearList(GamesList);
                 m_view.AddItem(GamesList, "My Games");
                 m_view.AddItem(GamesList, "Version Management Console");
             },
             [&] {
                 m_view.ClearList(DriversList);
                 m_view.AddItem(DriversList, "My Drivers");
                 m_view.AddItem(DriversList, "Version Management Console");
             },
             [&] { SelectDataView(ScreenGamesView); }, [&] { SelectDataView(ScreenDriversView); },
             [&] { fBusy = false; });
}

// Keeps only the lower-cased file name of the stored template and selects the matching combo
// entry. An unknown name leaves both combos as they are. Example: "C:\Data\VMCGames.XSLT" becomes
// "vmcgames.xslt", which selects index 1 in the games combo.
void MainShell::SelectDataView(int16_t view)
{
    Procedure proc(*m_entry, MainModule, "SelectDataView");
    proc.Run([&] {
        std::string file = view == ScreenDriversView ? m_hosts.shell.DriverTemplate() : m_hosts.shell.GameTemplate();
        // The data file's header names its view by a Windows or a Linux path.
        if (const size_t slash = file.find_last_of("\\/"); slash != std::string::npos)
            file.erase(0, slash + 1);
        file = com::Lower(file);
        if (file == "mygames.xslt")
            m_view.SetListIndex(GamesList, 0);
        else if (file == "vmcgames.xslt")
            m_view.SetListIndex(GamesList, 1);
        else if (file == "mydrivers.xslt")
            m_view.SetListIndex(DriversList, 0);
        else if (file == "vmcdrivers.xslt")
            m_view.SetListIndex(DriversList, 1);
    });
}

// Index 0 matches GamesList ("cboXSLT(0)") and reloads the games data; index 1 matches DriversList
// and reloads the drivers data. Both load into the current intScreen with the template applied.
void MainShell::cboXSLT_Click(int16_t index)
{
    Procedure proc(*m_entry, MainModule, "cboXSLT_click", FollowAnswer);
    proc.Run([&] {
        if (fBusy)
            return;
        if (index == 0)
            LoadBrowser(m_hosts.program.GameDataFile(), intScreen, true);
        else if (index == 1)
            LoadBrowser(m_hosts.browser.DriverDataFile(), intScreen, true);
    });
}

// Skins of the Own set keep their designed pictures. For any other set, each table target gets
// either its opla or its kovex picture, in a step of its own.
void MainShell::ApplySkinPictures()
{
    const PictureSet set = PictureSetOf(m_hosts.browser.InterfaceSkinID());
    if (set == PictureSet::Own)
        return;
    Procedure proc(*m_entry, MainModule, "Form_Load", FollowAnswer);
    for (const SkinTarget &target : SkinPictureTable())
        proc.Run([&] { m_view.SetPicture(target.target, set == PictureSet::Opla ? target.opla : target.kovex); });
}

// The brand panel is stripped of its browser chrome, kept silent and hidden. A skin with a partner
// logo shows that logo, stores the logo's link for picLogo_Click and returns. Otherwise the logo
// is cleared, and only KVX001 shows the panel, and only when online.
void MainShell::BrandApp()
{
    Procedure proc(*m_entry, MainModule, "BrandApp");
    BrowserPane &panel = m_view.brwBrand();
    proc.Run([&] { panel.SetOption(BrowserOption::AddressBar, false); },
             [&] { panel.SetOption(BrowserOption::FullScreen, false); },
             [&] { panel.SetOption(BrowserOption::MenuBar, false); },
             [&] { panel.SetOption(BrowserOption::Offline, false); },
             [&] { panel.SetOption(BrowserOption::RegisterAsBrowser, false); },
             [&] { panel.SetOption(BrowserOption::RegisterAsDropTarget, false); },
             [&] { panel.SetOption(BrowserOption::Silent, true); },
             [&] { panel.SetOption(BrowserOption::StatusBar, false); },
             [&] { panel.SetOption(BrowserOption::TheaterMode, false); },
             [&] { m_view.SetVisible("brwBrand", false); });
    std::string skin;
    proc.Run([&] { skin = UpperSkin(m_hosts.browser.InterfaceSkinID()); });
    if (const auto logo = PartnerLogoOf(skin)) {
        proc.Run([&] { m_view.SetPicture("picLogo", logo->picture); },
                 [&] { m_view.SetRect("picLogo", logo->rect); }, [&] { m_view.SetVisible("picLogo", true); },
                 [&] { strLogoURL = logo->url; });
        return;
    }
    proc.Run([&] { m_view.ClearPicture("picLogo"); }, [&] { m_view.SetVisible("picLogo", false); });
    // For KVX001, strLogoURL keeps whatever it held before.
    if (skin == "KVX001") {
        proc.Run([&] {
            if (m_hosts.program.IsConnectionOnline()) {
                m_view.SetVisible("brwBrand", true);
                panel.Navigate2(std::string(KovexPanelPages[0]));
            }
        });
    } else {
        proc.Run([&] { strLogoURL.clear(); });
    }
}

// When strLogoURL is empty, as BrandApp leaves it for logo-less skins other than KVX001, a click
// does nothing.
void MainShell::picLogo_Click()
{
    Procedure proc(*m_entry, MainModule, "picLogo_Click", FollowAnswer);
    proc.Run([&] {
        if (!strLogoURL.empty())
            m_hosts.browser.LaunchBrowser(strLogoURL);
    });
}

void MainShell::butKovexLink_Click()
{
    Procedure proc(*m_entry, MainModule, "butKovexLink_Click", FollowAnswer);
    proc.Run([&] { m_hosts.browser.LaunchBrowser(std::string(KovexSiteURL)); });
}

void MainShell::PositionGraphics(kit::FormLayout &form)
{
    Procedure proc(*m_entry, MainModule, "PositionGraphics");
    proc.Run([&] { PlaceMainControls(form); });
    double factor = 1.0;
    proc.Run([&] { factor = m_hosts.browser.InterfaceDPIFactor(); });
    proc.Run([&] { kit::ScaleObjects(m_hosts.program.Kit(), form, factor); });
}

// The tick stops when the window is hidden or its visibility cannot be read. Later failing steps
// stop it only when Left() says so; otherwise the tick carries on with the defaults.
void MainShell::tmrMain_Timer()
{
    Procedure tick(*m_entry, MainModule, "tmrMain_Timer", FollowAnswer);
    bool visible = false;
    if (!tick.Run([&] { visible = m_view.WindowVisible(); }) || !visible)
        return;
    std::string under;
    if (!tick.Run([&] { under = m_view.ControlUnderCursor(); }))
        return;
    bool session = false;
    const bool sessionRead = tick.Run([&] { session = m_hosts.tray.SessionID() > 0; });
    if (!sessionRead && tick.Left())
        return;
    // Only this tick gives the picture-swapping buttons their pictures: with the same control
    // under the pointer and the same session as at the last tick that gave them all, they hold
    // them still.
    const HoverPictures pictures{under, session};
    const bool given = sessionRead && m_hoverPictures == pictures;
    // If the session could not be read, allGiven starts false, so the pictures are redone and not
    // recorded.
    bool allGiven = sessionRead;
    bool hot = false;
    bool overCancel = false;
    for (const HoverRow &row : HoverTable()) {
        const bool over = under == row.control;
        // hot covers every listed control under the pointer, including rows skipped below, because
        // the pointer shape needs it.
        hot = hot || over;
        if (row.control == "butCancel")
            overCancel = over;
        // Rows without a default picture are never swapped. The login button is skipped when its
        // picture would rest on an unread session.
        if (given || row.defaultPicture.empty() || (row.control == "butLogin" && !sessionRead))
            continue;
        const bool ran = tick.Run([&] {
            if (row.control == "butLogin")
                m_view.SetPicture(row.control, over ? (session ? "swpLogoutOver" : "swpLoginOver")
                                                    : (session ? "swpLogoutDefault" : "swpLoginDefault"));
            else
                m_view.SetPicture(row.control, over ? row.overPicture : row.defaultPicture);
        });
        allGiven = allGiven && ran;
        if (!ran && tick.Left())
            return;
    }
    // After a tick that swapped the pictures, the pair is kept only if every swap ran; otherwise
    // it is cleared so that the next tick swaps again.
    if (!given)
        m_hoverPictures = allGiven ? std::optional<HoverPictures>(pictures) : std::nullopt;
    if (!tick.Run([&] {
            const bool online = m_hosts.program.IsConnectionOnline();
            m_view.SetVisible("brwBrand", online && ShowsPartnerPanel(m_hosts.browser.InterfaceSkinID(), online));
        }) &&
        tick.Left())
        return;
    // While busy, the pointer is the custom one over butCancel and an hourglass elsewhere. When
    // idle, it is the custom one over any hover control and the default elsewhere.
    tick.Run([&] {
        if (fBusy)
            m_view.SetMousePointer(overCancel ? PointerCustom : PointerHourglass);
        else
            m_view.SetMousePointer(hot ? PointerCustom : PointerDefault);
    });
}

} // namespace Kestrune
