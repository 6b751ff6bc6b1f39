// The start-up actions, the automation timer and the tray icon's handlers.
#include "main/maintray.h"

#include "kiterrorentry_p.h"
#include "main/maincommands.h"
#include "main/mainjobs.h"
#include "main/mainscreens.h"
#include "main/mainstate.h"
#include "main/mainview.h"
#include "main/programhost.h"
#include "main/screens.h"

#include "services/dates.h"

#include "kit/startuploginhost.h"
#include "kit/systemmenu.h"

#include "loop/loop.h"

namespace Kestrune {

namespace {

using logger::Procedure;
using kit::FollowAnswer;

// Button codes the tray handlers compare against: the left button is 1 and the right button is 2.
constexpr int16_t LeftButton = 1;
constexpr int16_t RightButton = 2;

// A stored date written in the working format; a text that is no date stays as it is.
std::string WorkingFormat(const std::string &text)
{
    // ParseDate gives an empty result for text it cannot read, such as "n/a". That text is
    // returned unchanged, so the caller can still test it by value.
    const auto date = ParseDate(text);
    return date ? FormatDate(*date, "yyyy-mm-dd HH:nn:ss") : text;
}

} // namespace

// Holds only references to the shared state, host, view, screens, jobs and commands. Every one of
// those objects must outlive the tray.
MainTray::MainTray(MainState &state, ProgramHost &program, TrayHost &host, MainView &view, MainScreens &screens,
                   MainJobs &jobs, MainCommands &commands)
    : m_state(state), m_program(program), m_host(host), m_view(view), m_screens(screens), m_jobs(jobs),
      m_commands(commands)
{
}

// The steps run in this order because each later step uses kstSysTray, which the first step
// creates. The tip is the program name, a space and the host's version. Whether the icon starts in
// the tray follows the host's AutoSystemTray setting.
void MainTray::LoadSysTray(Procedure &load)
{
    load.Run([&] { kstSysTray = m_host.CreateSysTray(*this); },
             [&] { kstSysTray->SetTrayIcon(m_host.IconPath()); },
             [&] { kstSysTray->SetTrayTip(m_program.ProgramName() + " " + m_host.Version()); },
             [&] { kstSysTray->SetInTray(m_host.AutoSystemTray()); });
}

// Gives false while LoadSysTray has not yet created the tray, or if creating it left it null.
bool MainTray::InTray() const
{
    return kstSysTray != nullptr && kstSysTray->InTray();
}

// Before the tray exists the request is dropped and not remembered.
void MainTray::SetInTray(bool inTray)
{
    if (kstSysTray != nullptr)
        kstSysTray->SetInTray(inTray);
}

// The start-up actions run once for each MainTray. m_activated is set before any work, so a second
// activation returns at once, including one delivered while pending events are processed below.
void MainTray::Form_Activate()
{
    if (m_activated)
        return;
    m_activated = true;
    KitErrorEntry entry(m_program.Kit());
    Procedure proc(entry, MainModule, "Form_Activate", FollowAnswer);
    kit::StartupLoginHost &login = m_host.Login();
    bool gamesView = false;
    bool toView = false;
    proc.Run([&] {
        // A start-up login that leaves no session (SessionID of zero or less) goes straight to the
        // games view and skips both the latest-data step and the refresh step.
        if (login.StartupLogin() && m_host.SessionID() <= 0)
            gamesView = toView = true;
    });
    // After each stage, a procedure that has left stops the start-up, so no later stage runs on
    // top of a step that ended it.
    if (proc.Left())
        return;
    if (!toView) {
        bool latest = false;
        bool newData = false;
        proc.Run([&] { latest = m_host.StartupLatest(); });
        // The latest-data step shows the data-update screen, fetches with (true, false) and
        // records in newData whether the fetch returned true. It always asks for the games view
        // afterwards. If there is still no session, the refresh stage is skipped.
        if (latest) {
            proc.Run([&] { m_screens.DisplayGraphics(ScreenDataUpdate); },
                     [&] { newData = m_jobs.GetLatestData && m_jobs.GetLatestData(true, false); },
                     [&] { gamesView = true; },
                     [&] {
                         if (m_host.SessionID() <= 0)
                             toView = true;
                     });
        }
        if (proc.Left())
            return;
        if (!toView) {
            bool refresh = false;
            // A refresh runs if the start-up refresh setting is on, or if auto refresh is on and
            // the fetch brought new data. For example, StartupRefresh false, AutoRefresh true and
            // newData true give a refresh.
            proc.Run([&] { refresh = m_host.StartupRefresh() || (m_host.AutoRefresh() && newData); });
            if (refresh) {
                proc.Run([&] { m_screens.DisplayGraphics(ScreenRefresh); },
                         [&] {
                             if (m_jobs.butGamesRefresh_Click)
                                 m_jobs.butGamesRefresh_Click();
                         },
                         [&] {
                             // The refresh run shows its view when it ends, unless it could not run.
                             gamesView = m_host.SessionID() <= 0;
                             toView = gamesView;
                         });
            }
            // Pending events are processed here only when no view follows; the games-view branch
            // processes them after loading the browser.
            if (!toView)
                proc.Run([&] { loop::ProcessPending(); });
        }
        if (proc.Left())
            return;
    }
    if (gamesView) {
        // intScreen is set before LoadBrowser because LoadBrowser is passed that same field as the
        // screen to load into.
        proc.Run([&] { m_state.intScreen = ScreenGamesView; },
                 [&] { m_screens.LoadBrowser(m_program.GameDataFile(), m_state.intScreen, false); },
                 [&] { loop::ProcessPending(); });
    }
}

// The automated check runs only when every guard passes: the window is not busy, tray mode is on,
// no child window is open, the main window is not in front (unless the screen saver is on),
// automatic checking is enabled and the connection is online.
void MainTray::tmrAutomation_Timer()
{
    KitErrorEntry entry(m_program.Kit());
    Procedure tick(entry, MainModule, "tmrAutomation_Timer", FollowAnswer);
    kit::SystemMenuDates &dates = m_host.MenuDates();
    bool due = false;
    tick.Run([&] {
        if (m_state.fBusy || !m_host.AutoSystemTray() || m_host.CountChildWindows() != 0)
            return;
        // A main window in front counts as in use, unless the screen saver is running.
        if (m_host.MainWindowInFront() && !m_host.ScreenSaverOn())
            return;
        if (!m_host.AutoCheckData())
            return;
        // Offline, an update can only fail, opening a login or error window on every tick.
        if (!m_program.IsConnectionOnline())
            return;
        // Either date being "n/a" makes the check due. "n/a" survives WorkingFormat as plain text,
        // so the text comparison cannot be relied on for it, and it is tested on its own.
        const std::string next = dates.AutoNextCheck();
        // Dates in the working format compare as text in time order.
        due = m_program.Now() >= WorkingFormat(next) || next == "n/a" || dates.LastDatabaseUpdate() == "n/a";
    });
    if (!due)
        return;
    // fAutomatedRun is set before the fetch starts, and nothing in this file clears it. Whether to
    // download comes from the host's AutoDownloadData setting.
    tick.Run([&] { m_state.fAutomatedRun = true; },
             [&] {
                 if (m_jobs.GetLatestData)
                     m_jobs.GetLatestData(m_host.AutoDownloadData(), true);
             });
}

void MainTray::kstSysTray_MouseDown(int16_t button)
{
    KitErrorEntry entry(m_program.Kit());
    Procedure proc(entry, MainModule, "kstSysTray_MouseDown", FollowAnswer);
    bool show = false;
    // The menu is built fresh from the busy flag and current screen on every right click, so its
    // items match the window's state at that moment.
    proc.Run([&] { show = button == RightButton && m_host.CountChildWindows() == 0; });
    if (!show)
        return;
    // In front first, so that the menu closes when the user clicks elsewhere.
    proc.Run([&] { m_host.CreateSystemMenu(m_state.fBusy, m_state.intScreen); }, [&] { m_view.BringToFront(); },
             [&] { m_host.PopupSystemMenu(); });
}

// A left double click shows the window through ShowWindow(false), and only while no child window
// is open; menu item 3 calls ShowWindow(true) instead.
void MainTray::kstSysTray_MouseDblClick(int16_t button)
{
    KitErrorEntry entry(m_program.Kit());
    Procedure proc(entry, MainModule, "kstSysTray_MouseDblClick", FollowAnswer);
    proc.Run([&] {
        if (button == LeftButton && m_host.CountChildWindows() == 0)
            m_view.ShowWindow(false);
    });
}

// Menu indices 3 to 10 each map to one action, and any other index does nothing. The job entries
// are called only when set, because they may be empty.
void MainTray::kstSysTray_MenuClick(int16_t index)
{
    KitErrorEntry entry(m_program.Kit());
    Procedure proc(entry, MainModule, "kstSysTray_MenuClick", FollowAnswer);
    proc.Run([&] {
        switch (index) {
        case 3:
            m_view.ShowWindow(true);
            break;
        case 4:
            m_commands.butPreferences_Click();
            break;
        case 5:
            if (m_jobs.GetLatestData)
                m_jobs.GetLatestData(true, true);
            break;
        case 6:
            if (m_jobs.butGamesSearch_Click)
                m_jobs.butGamesSearch_Click();
            break;
        case 7:
            if (m_jobs.butGamesRefresh_Click)
                m_jobs.butGamesRefresh_Click();
            break;
        case 8:
            m_commands.butHelp_Click();
            break;
        case 9:
            m_commands.butAbout_Click();
            break;
        case 10:
            m_host.CloseApp();
            break;
        default:
            break;
        }
    });
}

// The tray's callbacks forward to the named handlers, so each tray event runs inside its own error
// procedure.
void MainTray::MouseDown(int16_t button) { kstSysTray_MouseDown(button); }
void MainTray::MouseDblClick(int16_t button) { kstSysTray_MouseDblClick(button); }
void MainTray::MenuClick(int16_t index) { kstSysTray_MenuClick(index); }

} // namespace Kestrune
