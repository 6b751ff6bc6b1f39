// The keys, the caption box and the commands beside the screens' buttons.
#include "main/maincommands.h"

#include "kiterrorentry_p.h"
#include "main/mainhosts.h"
#include "main/mainjobs.h"
#include "main/mainscreens.h"
#include "main/mainstate.h"
#include "main/mainview.h"
#include "main/screens.h"

#include "kit/startuploginhost.h"

namespace Kestrune {

namespace {

using logger::Procedure;
using kit::FollowAnswer;

// Bit of the shift argument that marks the Alt key.
constexpr int16_t AltBit = 4;
constexpr int16_t LeftButton = 1;

// Key codes.
constexpr int16_t KeyF1 = 112;
// F1 and F4 as key codes; letters are compared against their upper-case characters.
constexpr int16_t KeyF4 = 115;

// The caption box's areas in design twips, inclusive; the gaps between them hit nothing.
constexpr double HelpFrom = 0, HelpTo = 750;
constexpr double MinimiseFrom = 751, MinimiseTo = 1065;
constexpr double CloseFrom = 1066, CloseTo = 1380;

} // namespace

MainCommands::MainCommands(MainState &state, const MainHosts &hosts, MainView &view, MainScreens &screens,
                           MainJobs &jobs)
    : m_state(state), m_hosts(hosts), m_view(view), m_screens(screens), m_jobs(jobs)
{
}

void MainCommands::Form_KeyDown(int16_t keyCode, int16_t shift)
{
    KitErrorEntry entry(m_hosts.program.Kit());
    Procedure proc(entry, MainModule, "Form_KeyDown", FollowAnswer);
    // The busy check sits inside the procedure, so a key pressed during other work is ignored
    // without error.
    proc.Run([&] {
        if (m_state.fBusy)
            return;
        const bool alt = (shift & AltBit) != 0;
        // Alt with F4 closes the program even on screens that have no close button.
        if (keyCode == KeyF4 && alt) {
            m_hosts.tray.CloseApp();
            return;
        }
        // F1 opens help without Alt; every other shortcut below needs Alt held.
        if (keyCode == KeyF1) {
            butHelp_Click();
            return;
        }
        if (!alt)
            return;
        // Builds an address on the login server from a page path.
        const auto loginPage = [&](const char *path) { return m_hosts.browser.LoginServerPage(path); };
        switch (keyCode) {
        case 'H':
            butHelp_Click();
            break;
        case 'L':
            butLogin_Click();
            break;
        case 'G':
            // The job handlers are optional callbacks; a shortcut whose handler is unset does
            // nothing.
            if (m_jobs.GetLatestData)
                m_jobs.GetLatestData(true, true);
            break;
        case 'S':
            if (m_jobs.butGamesSearch_Click)
                m_jobs.butGamesSearch_Click();
            break;
        case 'R':
            if (m_jobs.butGamesRefresh_Click)
                m_jobs.butGamesRefresh_Click();
            break;
        case 'P':
            butPreferences_Click();
            break;
        case 'M':
            // M and D show the local games and drivers data files; X and W show the demos and news
            // pages on the login server.
            m_screens.LoadBrowser(m_hosts.program.GameDataFile(), ScreenGamesView, false);
            break;
        case 'D':
            m_screens.LoadBrowser(m_hosts.browser.DriverDataFile(), ScreenDriversView, false);
            break;
        case 'X':
            m_screens.LoadBrowser(loginPage("/minisite/demos.asp"), ScreenDownloads, false);
            break;
        case 'W':
            m_screens.LoadBrowser(loginPage("/minisite/news.asp"), ScreenNews, false);
            break;
        default:
            break;
        }
    });
}

void MainCommands::picControlBox_MouseUp(int16_t button, int16_t, float x, float)
{
    if (m_state.fBusy)
        return;
    m_state.fBusy = true;
    // Cleared however the handler ends, also when the error entry makes it leave.
    struct ClearBusy {
        bool &busy;
        ~ClearBusy() { busy = false; }
    } clear{m_state.fBusy};

    KitErrorEntry entry(m_hosts.program.Kit());
    Procedure proc(entry, MainModule, "picControlBox_MouseUp", FollowAnswer);
    // Starts at the raw position; if scaling fails but the procedure goes on, the unscaled value
    // is tested. At a factor of 1.25, x 1200 becomes 960, inside the minimise area.
    double twips = x;
    if (!proc.Run([&] { twips = x / m_hosts.browser.InterfaceDPIFactor(); }) && proc.Left())
        return;
    // Only the left button acts, and only after scaling has succeeded or been passed over.
    if (button != LeftButton)
        return;
    if (twips >= HelpFrom && twips <= HelpTo) {
        proc.Run([&] { butHelp_Click(); });
    } else if (twips >= MinimiseFrom && twips <= MinimiseTo) {
        proc.Run([&] { m_view.MinimiseWindow(); });
    } else if (twips >= CloseFrom && twips <= CloseTo) {
        bool trayMode = false;
        // If reading the tray setting fails and the procedure goes on, trayMode stays false and
        // the program closes as if tray mode were off.
        if (!proc.Run([&] { trayMode = m_hosts.tray.AutoSystemTray(); }) && proc.Left())
            return;
        if (trayMode) {
            proc.Run([&] { m_hosts.search.UserLogout(); },
                     [&] {
                         // Hidden without an icon to bring it back, the program would be out of
                         // reach: where the desktop shows no tray icon it goes to the taskbar.
                         if (m_screens.InTray())
                             m_view.HideWindow();
                         else
                             m_view.MinimiseWindow();
                     });
        } else {
            proc.Run(
                [&] {
                    // The logging-out text is shown only while a session is open (a session ID
                    // above zero), before the program closes.
                    if (m_hosts.tray.SessionID() > 0)
                        m_view.SetCaption("lblStatus", "Logging out..");
                },
                [&] { m_hosts.tray.CloseApp(); });
        }
    }
}

void MainCommands::butLogin_Click()
{
    KitErrorEntry entry(m_hosts.program.Kit());
    Procedure proc(entry, MainModule, "butLogin_Click", FollowAnswer);
    // A click while the window is busy does nothing.
    if (m_state.fBusy)
        return;
    kit::StartupLoginHost &login = m_hosts.tray.Login();
    // The connection status is shown before and after, so the screen reflects the login state both
    // while the step runs and after it.
    proc.Run([&] { m_screens.ConnectionStatus(); },
             [&] {
                 // An open session is logged out. Otherwise, with startup login and a saved
                 // password, the stored name and password log in without a prompt; in every other
                 // case the login window opens.
                 if (m_hosts.tray.SessionID() > 0)
                     m_hosts.search.UserLogout();
                 else if (login.StartupLogin() && login.ConnectionSavePassword())
                     login.UserLogin(login.Username(), login.Password());
                 else
                     m_view.ShowLoginWindow();
             },
             [&] { m_screens.ConnectionStatus(); });
}

void MainCommands::butPreferences_Click()
{
    KitErrorEntry entry(m_hosts.program.Kit());
    Procedure proc(entry, MainModule, "butPreferences_click", FollowAnswer);
    if (m_state.fBusy)
        return;
    // After the preferences dialog closes, the window is shown again unless automatic tray mode is
    // on. The current screen's graphics are then redrawn and user data is reloaded, the drivers'
    // data when on the drivers view.
    proc.Run([&] { m_hosts.search.ShowPreferences(); },
             [&] {
                 if (!m_hosts.tray.AutoSystemTray())
                     m_view.ShowWindow(false);
             },
             [&] { m_screens.DisplayGraphics(m_state.intScreen); },
             [&] { m_hosts.browser.ReloadUserData(m_state.intScreen == ScreenDriversView); });
}

void MainCommands::butAbout_Click()
{
    KitErrorEntry entry(m_hosts.program.Kit());
    Procedure proc(entry, MainModule, "butAbout_Click", FollowAnswer);
    proc.Run([&] { m_view.ShowAboutWindow(); });
}

void MainCommands::butHelp_Click()
{
    KitErrorEntry entry(m_hosts.program.Kit());
    // Unlike the other handlers, this procedure is made without FollowAnswer. The help file is
    // local, under the data path, and opens in the user's browser.
    Procedure proc(entry, MainModule, "butHelp_Click");
    proc.Run([&] { m_hosts.browser.LaunchBrowser(m_hosts.shell.DataPath() + "/help/help.html"); });
}

void MainCommands::butSignUp_Click()
{
    KitErrorEntry entry(m_hosts.program.Kit());
    Procedure proc(entry, MainModule, "butSignUp_Click", FollowAnswer);
    // The connection is prepared before asking whether the shell's user name is registered.
    proc.Run([&] { m_hosts.commands.PrepareConnection(); },
             [&] { m_hosts.commands.IsUserRegistered(m_hosts.shell.Username(), true); });
}

void MainCommands::chkStartupScreen_Click()
{
    KitErrorEntry entry(m_hosts.program.Kit());
    Procedure proc(entry, MainModule, "chkStartupScreen_Click", FollowAnswer);
    // The setting gets the opposite of the box: a checked box stores false.
    proc.Run([&] { m_hosts.commands.SetStartupScreen(!m_view.Checked("chkStartupScreen")); });
}

void MainCommands::lblStartupScreen_Click()
{
    KitErrorEntry entry(m_hosts.program.Kit());
    Procedure proc(entry, MainModule, "lblStartupScreen_Click", FollowAnswer);
    // Setting the box's value raises its click, which writes the setting.
    proc.Run([&] { m_view.SetChecked("chkStartupScreen", !m_view.Checked("chkStartupScreen")); },
             [&] { chkStartupScreen_Click(); });
}

} // namespace Kestrune
