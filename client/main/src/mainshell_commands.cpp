// The keys, the caption box and the commands beside the screens' buttons.
#include "main/mainshell.h"

#include "kiterrorentry_p.h"
#include "main/screens.h"

namespace Kestrune {

namespace {

using logger::Procedure;
constexpr auto FollowAnswer = Procedure::OnError::FollowAnswer;

// Alt's bit in the shift mask. Any mask with this bit set, such as 6, counts as Alt.
constexpr int16_t AltBit = 4;
constexpr int16_t LeftButton = 1;

// Key codes.
constexpr int16_t KeyF1 = 112;
// Windows virtual key codes for F1 and F4. The letter shortcuts below match the upper-case
// character codes.
constexpr int16_t KeyF4 = 115;

// The caption box's areas in design twips, inclusive; the gaps between them hit nothing.
constexpr double HelpFrom = 0, HelpTo = 750;
// Example: a release at 900 twips falls in 751–1065 and minimises. One at 750.5 falls between Help
// and Minimise and does nothing.
constexpr double MinimiseFrom = 751, MinimiseTo = 1065;
constexpr double CloseFrom = 1066, CloseTo = 1380;

} // namespace

// Ignored while fBusy is set. Alt+F4 closes the program, and F1 opens help with or without Alt.
// Every letter shortcut needs Alt: for example, Alt+M loads the games data on the games view
// without applying a template.
void MainShell::Form_KeyDown(int16_t keyCode, int16_t shift)
{
    KitErrorEntry entry(m_host.Kit());
    Procedure proc(entry, MainModule, "Form_KeyDown", FollowAnswer);
    proc.Run([&] {
        if (fBusy)
            return;
        const bool alt = (shift & AltBit) != 0;
        if (keyCode == KeyF4 && alt) {
            m_host.CloseApp();
            return;
        }
        if (keyCode == KeyF1) {
            butHelp_Click();
            return;
        }
        if (!alt)
            return;
        const auto loginPage = [&](const char *path) { return m_host.LoginServerPage(path); };
        switch (keyCode) {
        case 'H':
            butHelp_Click();
            break;
        case 'L':
            butLogin_Click();
            break;
        case 'G':
            // Each jobs callback is tested first, because calling an empty std::function throws
            // std::bad_function_call.
            if (jobs.GetLatestData)
                jobs.GetLatestData(true, true);
            break;
        case 'S':
            if (jobs.butGamesSearch_Click)
                jobs.butGamesSearch_Click();
            break;
        case 'R':
            if (jobs.butGamesRefresh_Click)
                jobs.butGamesRefresh_Click();
            break;
        case 'P':
            butPreferences_Click();
            break;
        case 'M':
            LoadBrowser(m_host.GameDataFile(), ScreenGamesView, false);
            break;
        case 'D':
            LoadBrowser(m_host.DriverDataFile(), ScreenDriversView, false);
            break;
        case 'X':
            LoadBrowser(loginPage("/minisite/demos.asp"), ScreenDownloads, false);
            break;
        case 'W':
            LoadBrowser(loginPage("/minisite/news.asp"), ScreenNews, false);
            break;
        default:
            break;
        }
    });
}

// fBusy is held for the whole handler, so a second release during one is dropped. x is divided by
// the DPI factor to get design twips; example: x 1350 at factor 1.5 gives 900, which minimises. If
// that read fails and the procedure has not left, x is compared unscaled.
void MainShell::picControlBox_MouseUp(int16_t button, int16_t, float x, float)
{
    if (fBusy)
        return;
    fBusy = true;
    // Cleared however the handler ends, also when the error entry makes it leave.
    struct ClearBusy {
        bool &busy;
        ~ClearBusy() { busy = false; }
    } clear{fBusy};

    KitErrorEntry entry(m_host.Kit());
    Procedure proc(entry, MainModule, "picControlBox_MouseUp", FollowAnswer);
    double twips = x;
    if (!proc.Run([&] { twips = x / m_host.InterfaceDPIFactor(); }) && proc.Left())
        return;
    if (button != LeftButton)
        return;
    if (twips >= HelpFrom && twips <= HelpTo) {
        proc.Run([&] { butHelp_Click(); });
    } else if (twips >= MinimiseFrom && twips <= MinimiseTo) {
        proc.Run([&] { m_view.MinimiseWindow(); });
    } else if (twips >= CloseFrom && twips <= CloseTo) {
        // With automatic tray mode, the close area logs out and hides or minimises instead of
        // ending the program.
        bool trayMode = false;
        if (!proc.Run([&] { trayMode = m_host.AutoSystemTray(); }) && proc.Left())
            return;
        if (trayMode) {
            proc.Run([&] { m_host.UserLogout(); },
                     [&] {
                         // Hidden without an icon to bring it back, the program would be out of
                         // reach: where the desktop shows no tray icon it goes to the taskbar.
                         if (InTray())
                             m_view.HideWindow();
                         else
                             m_view.MinimiseWindow();
                     });
        } else {
            proc.Run(
                [&] {
                    // The "Logging out.." caption appears only when a session is open, and before
                    // CloseApp runs.
                    if (m_host.SessionID() > 0)
                        m_view.SetCaption("lblStatus", "Logging out..");
                },
                [&] { m_host.CloseApp(); });
        }
    }
}

// Toggles the session. An open session logs out. Otherwise the saved credentials are used when
// both startup login and password saving are on, and the login window opens in any other case.
// ConnectionStatus runs before and after, so the label matches the result.
void MainShell::butLogin_Click()
{
    KitErrorEntry entry(m_host.Kit());
    Procedure proc(entry, MainModule, "butLogin_Click", FollowAnswer);
    if (fBusy)
        return;
    kit::StartupLoginHost &login = m_host.Login();
    proc.Run([&] { ConnectionStatus(); },
             [&] {
                 if (m_host.SessionID() > 0)
                     m_host.UserLogout();
                 else if (login.StartupLogin() && login.ConnectionSavePassword())
                     login.UserLogin(login.Username(), login.Password());
                 else
                     m_view.ShowLoginWindow();
             },
             [&] { ConnectionStatus(); });
}

// After the dialog, the window is shown again unless automatic tray mode is on, and the current
// screen is redrawn. User data is reloaded, passing true only when intScreen is the drivers view.
void MainShell::butPreferences_Click()
{
    KitErrorEntry entry(m_host.Kit());
    Procedure proc(entry, MainModule, "butPreferences_click", FollowAnswer);
    if (fBusy)
        return;
    proc.Run([&] { m_host.ShowPreferences(); },
             [&] {
                 if (!m_host.AutoSystemTray())
                     m_view.ShowWindow(false);
             },
             [&] { DisplayGraphics(intScreen); },
             [&] { m_host.ReloadUserData(intScreen == ScreenDriversView); });
}

void MainShell::butAbout_Click()
{
    KitErrorEntry entry(m_host.Kit());
    Procedure proc(entry, MainModule, "butAbout_Click", FollowAnswer);
    proc.Run([&] { m_view.ShowAboutWindow(); });
}

void MainShell::butHelp_Click()
{
    KitErrorEntry entry(m_host.Kit());
    Procedure proc(entry, MainModule, "butHelp_Click");
    proc.Run([&] { m_host.LaunchBrowser(m_host.DataPath() + "/help/help.html"); });
}

void MainShell::butSignUp_Click()
{
    KitErrorEntry entry(m_host.Kit());
    Procedure proc(entry, MainModule, "butSignUp_Click", FollowAnswer);
    proc.Run([&] { m_host.PrepareConnection(); }, [&] { m_host.IsUserRegistered(m_host.Username(), true); });
}

void MainShell::chkStartupScreen_Click()
{
    KitErrorEntry entry(m_host.Kit());
    Procedure proc(entry, MainModule, "chkStartupScreen_Click", FollowAnswer);
    // The setting is stored inverted: a ticked box turns the startup screen off.
    proc.Run([&] { m_host.SetStartupScreen(!m_view.Checked("chkStartupScreen")); });
}

void MainShell::lblStartupScreen_Click()
{
    KitErrorEntry entry(m_host.Kit());
    Procedure proc(entry, MainModule, "lblStartupScreen_Click", FollowAnswer);
    // Setting the box's value raises its click, which writes the setting.
    proc.Run([&] { m_view.SetChecked("chkStartupScreen", !m_view.Checked("chkStartupScreen")); },
             [&] { chkStartupScreen_Click(); });
}

} // namespace Kestrune
