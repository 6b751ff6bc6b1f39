// The search run and the data update over the host's objects: what stops them before they start.
#include "main/testsupport/fakekit.h"

#include "main/dataupdate.h"
#include "main/mainshell.h"
#include "main/searchrun.h"
#include "main/screens.h"

#include "kstConfig/settings.h"
#include "kstData/store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace Kestrune::test {
namespace {

using ::testing::ElementsAre;

struct GateCase {
    const char *name;
    bool latest;          // the data update's button, else the games search's
    bool loggedIn;
    bool applicationData; // the store holds an application
    const char *searchPath;
    const char *message;  // the one message shown, or "" for none
    const char *status;   // the status line after, or "" when not set
    bool preferences;     // the preferences window opened
};

class RunGates : public ::testing::TestWithParam<GateCase> {};

TEST_P(RunGates, StopWithTheirMessageAndLeaveTheWindowFree)
{
    const GateCase &c = GetParam();
    FakeHost host;
    FakeView view;
    MainShell shell{host, view};
    host.startupScreen = false; // the games view
    host.sessionID = c.loggedIn ? 7 : 0;
    host.Objects().settings.SetSearchPath(c.searchPath);
    if (c.applicationData)
        host.Objects().data.AppDataStore().WriteData("<kst_applicationdata><a a_id=\"2\"/></kst_applicationdata>");
    host.Objects().data.GameDataStore().WriteData("<kst_gamedata/>");
    shell.Form_Load();
    view.main.calls.clear();

    if (c.latest)
        shell.Update().butGetLatest_Click();
    else
        shell.Search().butGamesSearch_Click();

    if (*c.message) {
        EXPECT_THAT(host.generic, ElementsAre(c.message));
    } else {
        EXPECT_TRUE(host.generic.empty()) << ::testing::PrintToString(host.generic);
    }
    if (*c.status) {
        EXPECT_EQ(view.captions["lblStatus"], c.status);
    }
    EXPECT_EQ(std::count(host.log.begin(), host.log.end(), "ShowPreferences"), c.preferences ? 1 : 0);
    EXPECT_TRUE(view.main.calls.empty()) << ::testing::PrintToString(view.main.calls);
    EXPECT_FALSE(shell.fBusy);
    EXPECT_TRUE(host.kit.errors.empty()) << ::testing::PrintToString(host.kit.errors);
}

const GateCase kGates[] = {
    {"SearchNeedsALogin", false, false, true, "C:\\Games", "You must log in to access the latest patch data", "", false},
    {"DataUpdateNeedsALogin", true, false, true, "C:\\Games", "You must log in to get the latest application data", "", false},
    {"SearchWithoutApplicationDataAsksForIt", false, true, false, "C:\\Games",
     "You must get the latest application data before continuing\r\n\r\nWould you like to get the data now?", "", false},
    {"NoSearchFolderOpensThePreferences", false, true, true, "", "", "No search folders selected", true},
};

INSTANTIATE_TEST_SUITE_P(Cases, RunGates, ::testing::ValuesIn(kGates),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace Kestrune::test
