// The start-up actions, the automation tick and the tray icon's handlers.
#include "jobsfixture.h"

#include "main/maintray.h"
#include "main/screens.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace Kestrune::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class StartupTest : public ::testing::Test, public JobsFixture {};

struct StartupCase {
    const char *name;
    bool startupLogin;
    int32_t session;
    bool startupLatest;
    bool newData;
    std::optional<int32_t> sessionAfterUpdate;
    bool startupRefresh;
    bool autoRefresh;
    std::optional<int32_t> sessionAfterRefresh;
    std::vector<std::string> jobs; // in order
    int16_t screen;               // intScreen afterwards
    bool gamesViewLoaded;
};

const StartupCase kStartupCases[] = {
    // A start-up login that failed shows only the games view, whatever else is on.
    {"LoginFailedShowsOnlyTheGamesView", true, 0, true, true, {}, true, true, {}, {}, ScreenGamesView, true},
    {"NothingOnChangesNothing", false, 0, false, false, {}, false, false, {}, {}, ScreenIntroduction, false},
    // Without the start-up login, the update asks for one itself (inside GetLatestData).
    {"LatestWithoutSessionAfterwardsShowsTheGamesView", false, 0, true, false, {}, false, false, {},
     {"GetLatestData TF"}, ScreenGamesView, true},
    {"LatestWithoutNewDataShowsTheGamesView", true, 7, true, false, {}, false, true, {}, {"GetLatestData TF"},
     ScreenGamesView, true},
    // New data and AutoRefresh: the refresh run shows its own view when it ends.
    {"NewDataWithAutoRefreshRefreshes", true, 7, true, true, {}, false, true, {},
     {"GetLatestData TF", "butGamesRefresh_Click"}, ScreenRefresh, false},
    {"NewDataWithoutAutoRefreshShowsTheGamesView", true, 7, true, true, {}, false, false, {}, {"GetLatestData TF"},
     ScreenGamesView, true},
    {"RefreshOnlyRefreshes", false, 7, false, false, {}, true, false, {}, {"butGamesRefresh_Click"}, ScreenRefresh,
     false},
    // A refresh that left no session (its login refused) falls back to the games view.
    {"RefreshThatLostTheSessionShowsTheGamesView", false, 7, false, false, {}, true, false, 0,
     {"butGamesRefresh_Click"}, ScreenGamesView, true},
    {"UpdateThatLostTheSessionSkipsTheRefresh", false, 7, true, true, 0, true, true, {}, {"GetLatestData TF"},
     ScreenGamesView, true},
};

class StartupCases : public StartupTest, public ::testing::WithParamInterface<StartupCase> {};

TEST_P(StartupCases, RunTheirActionsOnce)
{
    const StartupCase &c = GetParam();
    host.account.startupLogin = c.startupLogin;
    host.sessionID = c.session;
    host.startupLatest = c.startupLatest;
    newData = c.newData;
    sessionAfterUpdate = c.sessionAfterUpdate;
    host.startupRefresh = c.startupRefresh;
    host.autoRefresh = c.autoRefresh;
    sessionAfterRefresh = c.sessionAfterRefresh;
    shell.intScreen = ScreenIntroduction;

    shell.Tray().Form_Activate();
    EXPECT_EQ(Calls(), c.jobs);
    EXPECT_EQ(shell.intScreen, c.screen);
    if (c.gamesViewLoaded)
        EXPECT_THAT(view.main.calls, ElementsAre("Stop", "Navigate2 C:\\Data\\gamedata.xml"));
    else
        EXPECT_THAT(view.main.calls, IsEmpty());
    EXPECT_THAT(host.account.errors, IsEmpty());

    // A second activation (after a dialog, or restored from the tray) runs nothing.
    view.main.calls.clear();
    shell.intScreen = ScreenIntroduction;
    shell.Tray().Form_Activate();
    EXPECT_THAT(Calls(), IsEmpty());
    EXPECT_THAT(view.main.calls, IsEmpty());
    EXPECT_EQ(shell.intScreen, ScreenIntroduction);
}

INSTANTIATE_TEST_SUITE_P(Startup, StartupCases, ::testing::ValuesIn(kStartupCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(StartupTest, TheUpdateAndRefreshScreensShowWhileTheirJobsStart)
{
    host.sessionID = 7;
    host.startupLatest = true;
    host.startupRefresh = true;
    std::vector<int16_t> screens;
    shell.jobs.GetLatestData = [&](bool, bool) {
        screens.push_back(shell.intScreen);
        return false;
    };
    shell.jobs.butGamesRefresh_Click = [&] { screens.push_back(shell.intScreen); };
    shell.Tray().Form_Activate();
    EXPECT_THAT(screens, ElementsAre(ScreenDataUpdate, ScreenRefresh));
}

// The six conditions of the automation tick: each blocks the run; all clear starts it once.
struct TickCase {
    const char *name;
    std::function<void(JobsFixture &)> change;
    bool runs;
};

const TickCase kTickCases[] = {
    {"AllClear", [](JobsFixture &) {}, true},
    {"Busy", [](JobsFixture &f) { f.shell.fBusy = true; }, false},
    {"NotInTrayMode", [](JobsFixture &f) { f.host.autoSystemTray = false; }, false},
    {"DialogOpen", [](JobsFixture &f) { f.host.childWindows = 1; }, false},
    {"WindowInFront", [](JobsFixture &f) { f.host.inFront = true; }, false},
    {"WindowInFrontUnderTheScreenSaver",
     [](JobsFixture &f) {
         f.host.inFront = true;
         f.host.screenSaver = true;
     },
     true},
    {"ScreenSaverAloneChangesNothing", [](JobsFixture &f) { f.host.screenSaver = true; }, true},
    {"AutoCheckOff", [](JobsFixture &f) { f.host.autoCheckData = false; }, false},
    {"NotYetDue", [](JobsFixture &f) { f.host.account.nextCheck = "2024-05-01 12:00:01"; }, false},
    {"DueToTheSecond", [](JobsFixture &f) { f.host.account.nextCheck = "2024-05-01 12:00:00"; }, true},
    {"NextCheckInTheOtherDateForm", [](JobsFixture &f) { f.host.account.nextCheck = "2024-05-01T11:59:59"; }, true},
    {"NeverChecked", [](JobsFixture &f) { f.host.account.nextCheck = "n/a"; }, true},
    {"NoDatabaseDate",
     [](JobsFixture &f) {
         f.host.account.nextCheck = "2030-01-01 00:00:00";
         f.host.account.lastDatabaseUpdate = "n/a";
     },
     true},
    {"Offline", [](JobsFixture &f) { f.host.online = false; }, false},
};

class TickCases : public ::testing::TestWithParam<TickCase> {};

TEST_P(TickCases, RunTheUpdateOnlyWhenAllHold)
{
    JobsFixture f;
    f.host.autoSystemTray = true;
    f.host.autoDownloadData = true;
    GetParam().change(f);
    f.shell.Tray().tmrAutomation_Timer();
    if (GetParam().runs) {
        EXPECT_THAT(f.Calls(), ElementsAre("GetLatestData TT"));
        EXPECT_TRUE(f.shell.fAutomatedRun);
    } else {
        EXPECT_THAT(f.Calls(), IsEmpty());
        EXPECT_FALSE(f.shell.fAutomatedRun);
    }
    EXPECT_THAT(f.host.account.errors, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Automation, TickCases, ::testing::ValuesIn(kTickCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Automation, AsksBeforeDownloadingWhenAutoDownloadIsOffAndStaysDueUntilAnUpdateRecordsTheCheck)
{
    JobsFixture f;
    f.host.autoSystemTray = true;
    f.host.autoDownloadData = false;
    f.shell.Tray().tmrAutomation_Timer();
    f.shell.Tray().tmrAutomation_Timer();
    // Nothing recorded a new check time: each tick starts an update.
    EXPECT_THAT(f.Calls(), ElementsAre("GetLatestData FT", "GetLatestData FT"));
    f.host.account.nextCheck = "2024-05-02 12:00:00";
    f.shell.Tray().tmrAutomation_Timer();
    EXPECT_THAT(f.Calls(), IsEmpty());
}

class TrayTest : public ::testing::Test, public JobsFixture {
protected:
    TrayTest() { shell.Form_Load(); Calls(); }
};

TEST_F(TrayTest, MenuCommandsReachTheirActions)
{
    const std::vector<std::pair<int16_t, std::vector<std::string>>> commands = {
        {0, {}},
        {1, {}},
        {2, {}},
        {3, {"ShowWindow normal"}},
        {4, {"ShowPreferences", "ReloadUserData games", "ShowWindow"}},
        {5, {"GetLatestData TT"}},
        {6, {"butGamesSearch_Click"}},
        {7, {"butGamesRefresh_Click"}},
        {8, {"Launch C:\\Kestrune\\Data/help/help.html"}},
        {9, {"ShowAboutWindow"}},
        {10, {"CloseApp"}},
        {11, {}},
        {15, {}},
        {-1, {}},
    };
    for (const auto &[index, expected] : commands) {
        SCOPED_TRACE(index);
        host.launched.clear();
        shell.Tray().kstSysTray_MenuClick(index);
        std::vector<std::string> calls = Calls();
        for (const std::string &url : host.launched)
            calls.push_back("Launch " + url);
        EXPECT_EQ(calls, expected);
    }
    EXPECT_THAT(host.account.errors, IsEmpty());
}

TEST_F(TrayTest, RightPressShowsTheMenuUnlessADialogIsOpen)
{
    shell.fBusy = true;
    shell.intScreen = ScreenSearch;
    shell.Tray().kstSysTray_MouseDown(2);
    EXPECT_THAT(Calls(), ElementsAre("CreateSystemMenu 1 3", "PopupSystemMenu", "BringToFront"));
    shell.Tray().kstSysTray_MouseDown(1);
    EXPECT_THAT(Calls(), IsEmpty());
    host.childWindows = 1;
    shell.Tray().kstSysTray_MouseDown(2);
    EXPECT_THAT(Calls(), IsEmpty());
}

TEST_F(TrayTest, LeftDoubleClickShowsTheWindowAsItWas)
{
    shell.Tray().kstSysTray_MouseDblClick(2);
    EXPECT_THAT(Calls(), IsEmpty());
    shell.Tray().kstSysTray_MouseDblClick(1);
    EXPECT_THAT(Calls(), ElementsAre("ShowWindow"));
    host.childWindows = 1;
    shell.Tray().kstSysTray_MouseDblClick(1);
    EXPECT_THAT(Calls(), IsEmpty());
}

} // namespace
} // namespace Kestrune::test
