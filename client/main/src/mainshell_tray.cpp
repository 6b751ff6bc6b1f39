// The start-up actions, the automation timer and the tray icon's handlers.
#include "main/mainshell.h"

#include "kiterrorentry_p.h"
#include "main/screens.h"

#include "services/dates.h"

#include "loop/loop.h"

namespace Kestrune {

namespace {

using logger::Procedure;
constexpr auto FollowAnswer = Procedure::OnError::FollowAnswer;

constexpr int16_t LeftButton = 1;
constexpr int16_t RightButton = 2;

// A stored date written in the working format; a text that is no date stays as it is.
std::string WorkingFormat(const std::string &text)
{
    const auto date = ParseDate(text);
    return date ? FormatDate(*date, "yyyy-mm-dd HH:nn:ss") : text;
}

} // namespace

// Runs once per shell. m_activated is set before any step, so an activation during the steps
// returns at once. Startup login without a session goes straight to the games view. Otherwise the
// optional start-up download runs, and then a refresh when start-up refresh is on, or when auto
// refresh is on and the download reported new data.
void MainShell::Form_Activate()
{
    if (m_activated)
        return;
    m_activated = true;
    KitErrorEntry entry(m_host.Kit());
    Procedure proc(entry, MainModule, "Form_Activate", FollowAnswer);
    kit::StartupLoginHost &login = m_host.Login();
    bool gamesView = false;
    bool toView = false;
    proc.Run([&] {
        if (login.StartupLogin() && m_host.SessionID() <= 0)
            gamesView = toView = true;
    });
    if (proc.Left())
        return;
    if (!toView) {
        bool latest = false;
        bool newData = false;
        proc.Run([&] { latest = m_host.StartupLatest(); });
        if (latest) {
            proc.Run([&] { DisplayGraphics(ScreenDataUpdate); },
                     [&] { newData = jobs.GetLatestData && jobs.GetLatestData(true, false); },
                     [&] { gamesView = true; },
                     [&] {
                         if (m_host.SessionID() <= 0)
                             toView = true;
                     });
        }
        if (proc.Left())
            return;
        // toView set by the download skips the refresh and the pending-event pass, and goes
        // straight to the games view.
        if (!toView) {
            bool refresh = false;
            proc.Run([&] { refresh = m_host.StartupRefresh() || (m_host.AutoRefresh() && newData); });
            if (refresh) {
                proc.Run([&] { DisplayGraphics(ScreenRefresh); },
                         [&] {
                             if (jobs.butGamesRefresh_Click)
                                 jobs.butGamesRefresh_Click();
                         },
                         [&] {
                             // The refresh run shows its view when it ends, unless it could not run.
                             gamesView = m_host.SessionID() <= 0;
                             // With a session open, both become false, so the games data is not
                             // loaded at the end even after a start-up download.
                             toView = gamesView;
                         });
            }
            if (!toView)
                proc.Run([&] { loop::ProcessPending(); });
        }
        if (proc.Left())
            return;
    }
    if (gamesView) {
        proc.Run([&] { intScreen = ScreenGamesView; },
                 [&] { LoadBrowser(m_host.GameDataFile(), intScreen, false); },
                 [&] { loop::ProcessPending(); });
    }
}

// Checks only when idle, in automatic tray mode, with no child window open, with the main window
// not in front or the screensaver on, with automatic checks on, and online. fAutomatedRun is set
// before GetLatestData is called.
void MainShell::tmrAutomation_Timer()
{
    KitErrorEntry entry(m_host.Kit());
    Procedure tick(entry, MainModule, "tmrAutomation_Timer", FollowAnswer);
    kit::SystemMenuDates &dates = m_host.MenuDates();
    bool due = false;
    tick.Run([&] {
        if (fBusy || !m_host.AutoSystemTray() || m_host.CountChildWindows() != 0)
            return;
        if (m_host.MainWindowInFront() && !m_host.ScreenSaverOn())
            return;
        if (!m_host.AutoCheckData())
            return;
        // Offline, an update can only fail, opening a login or error window on every tick.
        if (!m_host.IsConnectionOnline())
            return;
        const std::string next = dates.AutoNextCheck();
        // Dates in the working format compare as text in time order.
        due = m_host.Now() >= WorkingFormat(next) || next == "n/a" || dates.LastDatabaseUpdate() == "n/a";
    });
    if (!due)
        return;
    tick.Run([&] { fAutomatedRun = true; },
             [&] {
                 if (jobs.GetLatestData)
                     jobs.GetLatestData(m_host.AutoDownloadData(), true);
             });
}

// Only a right click with no child window open shows the menu. The menu is rebuilt on each click
// from the current fBusy and intScreen.
void MainShell::kstSysTray_MouseDown(int16_t button)
{
    KitErrorEntry entry(m_host.Kit());
    Procedure proc(entry, MainModule, "kstSysTray_MouseDown", FollowAnswer);
    bool show = false;
    proc.Run([&] { show = button == RightButton && m_host.CountChildWindows() == 0; });
    if (!show)
        return;
    // In front first, so that the menu closes when the user clicks elsewhere.
    proc.Run([&] { m_host.CreateSystemMenu(fBusy, intScreen); }, [&] { m_view.BringToFront(); },
             [&] { m_host.PopupSystemMenu(); });
}

void MainShell::kstSysTray_MouseDblClick(int16_t button)
{
    KitErrorEntry entry(m_host.Kit());
    Procedure proc(entry, MainModule, "kstSysTray_MouseDblClick", FollowAnswer);
    proc.Run([&] {
        // A left double click with no child window open shows the window with ShowWindow(false);
        // menu entry 3 passes true instead.
        if (button == LeftButton && m_host.CountChildWindows() == 0)
            m_view.ShowWindow(false);
    });
}

// Entries 3 to 10 run the shown actions, and any other index does nothing. Entries 5 to 7 go
// through the jobs callbacks, each of which is tested before the call.
void MainShell::kstSysTray_MenuClick(int16_t index)
{
    KitErrorEntry entry(m_host.Kit());
    Procedure proc(entry, MainModule, "kstSysTray_MenuClick", FollowAnswer);
    proc.Run([&] {
        switch (index) {
        case 3:
            m_view.ShowWindow(true);
            break;
        case 4:
            butPreferences_Click();
            break;
        case 5:
            if (jobs.GetLatestData)
                jobs.GetLatestData(true, true);
            break;
        case 6:
            if (jobs.butGamesSearch_Click)
                jobs.butGamesSearch_Click();
            break;
        case 7:
            if (jobs.butGamesRefresh_Click)
                jobs.butGamesRefresh_Click();
            break;
        case 8:
            butHelp_Click();
            break;
        case 9:
            butAbout_Click();
            break;
        case 10:
            m_host.CloseApp();
            break;
        default:
            break;
        }
    });
}

// Each forwards its argument unchanged to the matching kstSysTray_ handler.
void MainShell::MouseDown(int16_t button) { kstSysTray_MouseDown(button); }
void MainShell::MouseDblClick(int16_t button) { kstSysTray_MouseDblClick(button); }
void MainShell::MenuClick(int16_t index) { kstSysTray_MenuClick(index); }

} // namespace Kestrune
