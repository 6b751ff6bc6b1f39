// The keys, the caption box and the commands.
#include "jobsfixture.h"

#include "main/maincommands.h"
#include "main/screens.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace Kestrune::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr int16_t Shift = 1, Ctrl = 2, Alt = 4;

class CommandsTest : public ::testing::Test, public JobsFixture {
protected:
    // Everything a command did: the records, the launched addresses and the pane's navigations.
    std::vector<std::string> Did()
    {
        std::vector<std::string> did = Calls();
        for (const std::string &url : host.launched)
            did.push_back("Launch " + url);
        for (const std::string &call : view.main.calls)
            if (call.starts_with("Navigate2"))
                did.push_back(call + " @" + std::to_string(shell.intScreen));
        host.launched.clear();
        view.main.calls.clear();
        return did;
    }
};

struct KeyCase {
    int16_t key;
    int16_t shift;
    std::vector<std::string> did;
};

const std::string Help = "Launch C:\\Kestrune\\Data/help/help.html";

const KeyCase kKeyCases[] = {
    {115, Alt, {"CloseApp"}},
    {115, Alt | Ctrl, {"CloseApp"}},
    {115, 0, {}},
    {112, 0, {Help}},
    {112, Shift, {Help}},
    {112, Ctrl | Alt, {Help}},
    {'H', Alt, {Help}},
    {'H', 0, {}},
    {'L', Alt, {"ShowLoginWindow"}},
    {'G', Alt, {"GetLatestData TT"}},
    {'S', Alt, {"butGamesSearch_Click"}},
    {'S', Ctrl | Alt, {"butGamesSearch_Click"}},
    {'S', Shift | Alt, {"butGamesSearch_Click"}},
    {'S', Ctrl, {}},
    {'S', 0, {}},
    {'R', Alt, {"butGamesRefresh_Click"}},
    {'P', Alt, {"ShowPreferences", "ReloadUserData games", "ShowWindow"}},
    {'M', Alt, {"Navigate2 C:\\Data\\gamedata.xml @5"}},
    {'D', Alt, {"Navigate2 C:\\Data\\driverdata.xml @6"}},
    {'X', Alt, {"Navigate2 http://login.kestrune.example/minisite/demos.asp @7"}},
    {'W', Alt, {"Navigate2 http://login.kestrune.example/minisite/news.asp @8"}},
    {'Q', Alt, {}},
    {113, Alt, {}},
};

class KeyCases : public CommandsTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyCases, FollowTheKeyTable)
{
    const KeyCase &c = GetParam();
    shell.Commands().Form_KeyDown(c.key, c.shift);
    EXPECT_EQ(Did(), c.did);
    EXPECT_THAT(host.account.errors, IsEmpty());

    // While a search or an update runs every key is ignored, F1 and Alt+F4 included.
    shell.fBusy = true;
    shell.Commands().Form_KeyDown(c.key, c.shift);
    EXPECT_THAT(Did(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyCases, ::testing::ValuesIn(kKeyCases));

struct CaptionCase {
    const char *name;
    int16_t button;
    float x; // pixels' twips as the window gives them, before the display factor
    double factor;
    bool trayMode;
    bool inTray;
    int32_t session;
    std::vector<std::string> did;
    std::string status;
};

const CaptionCase kCaptionCases[] = {
    {"HelpArea", 1, 0, 1.0, false, false, 0, {Help}, ""},
    {"HelpAreaEnd", 1, 750, 1.0, false, false, 0, {Help}, ""},
    {"GapAfterHelp", 1, 750.5f, 1.0, false, false, 0, {}, ""},
    {"Minimise", 1, 751, 1.0, false, false, 0, {"MinimiseWindow"}, ""},
    {"MinimiseScaled", 1, 800, 0.8, false, false, 0, {"MinimiseWindow"}, ""}, // 1000 design twips
    {"HelpScaled", 1, 600, 0.8, false, false, 0, {Help}, ""},                 // 750 design twips
    {"CloseWithoutSession", 1, 1200, 1.0, false, false, 0, {"CloseApp"}, ""},
    {"CloseWithSession", 1, 1380, 1.0, false, false, 7, {"CloseApp"}, "Logging out.."},
    {"PastTheEnd", 1, 1381, 1.0, false, false, 7, {}, ""},
    {"RightButton", 2, 100, 1.0, false, false, 0, {}, ""},
    {"CloseToTheTray", 1, 1200, 1.0, true, true, 7, {"UserLogout", "HideWindow"}, ""},
    // No icon to come back through: the window goes to the taskbar instead of vanishing.
    {"CloseWithoutATrayIcon", 1, 1200, 1.0, true, false, 7, {"UserLogout", "MinimiseWindow"}, ""},
};

class CaptionCases : public CommandsTest, public ::testing::WithParamInterface<CaptionCase> {};

TEST_P(CaptionCases, HitTheirAreas)
{
    const CaptionCase &c = GetParam();
    host.kit.factor = c.factor;
    host.autoSystemTray = c.trayMode;
    host.sessionID = c.session;
    shell.Form_Load();
    shell.SetInTray(c.inTray);
    Did();
    view.captions.clear();

    shell.Commands().picControlBox_MouseUp(c.button, 0, c.x, 100);
    EXPECT_EQ(Did(), c.did);
    EXPECT_EQ(view.captions["lblStatus"], c.status);
    EXPECT_FALSE(shell.fBusy);
    EXPECT_THAT(host.account.errors, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(CaptionBox, CaptionCases, ::testing::ValuesIn(kCaptionCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(CommandsTest, BusyRefusesTheCaptionBoxLoginAndPreferencesButNotTheRest)
{
    shell.fBusy = true;
    shell.Commands().picControlBox_MouseUp(1, 0, 900, 0); // minimise
    shell.Commands().butLogin_Click();
    shell.Commands().butPreferences_Click();
    EXPECT_THAT(Did(), IsEmpty());
    EXPECT_TRUE(shell.fBusy);

    shell.Commands().butHelp_Click();
    shell.Commands().butAbout_Click();
    shell.Commands().butSignUp_Click();
    shell.Commands().lblStartupScreen_Click();
    EXPECT_THAT(Did(), ElementsAre("PrepareConnection", "IsUserRegistered alice@example.com signup",
                                   "StartupScreen off", "ShowAboutWindow", Help));
}

// The caption box holds the busy flag while it works and clears it however it ends.
class FailingView : public FakeView {
public:
    void MinimiseWindow() override
    {
        busyInside = shell->fBusy;
        throw com::Error(5, "test", "cannot minimise");
    }
    MainShell *shell = nullptr;
    bool busyInside = false;
};

TEST(CaptionBox, ClearsBusyWhenTheErrorEntryLeaves)
{
    JobsHost host;
    FailingView view;
    MainShell shell(host, view);
    view.shell = &shell;
    host.account.answer = kit::ErrorAction::Leave;
    shell.Commands().picControlBox_MouseUp(1, 0, 900, 0);
    EXPECT_TRUE(view.busyInside);
    EXPECT_FALSE(shell.fBusy);
    EXPECT_THAT(host.account.errors, ElementsAre("frmMain.picControlBox_MouseUp: cannot minimise"));
}

struct LoginCase {
    const char *name;
    int32_t session;
    bool startupLogin;
    bool savePassword;
    std::vector<std::string> did;
};

const LoginCase kLoginCases[] = {
    {"SessionOpenLogsOut", 7, true, true, {"UserLogout"}},
    {"SavedLoginLogsInSilently", 0, true, true, {"UserLogin alice@example.com secret"}},
    {"NoSavedPasswordOpensTheWindow", 0, true, false, {"ShowLoginWindow"}},
    {"NoStartupLoginOpensTheWindow", 0, false, true, {"ShowLoginWindow"}},
};

class LoginCases : public CommandsTest, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(LoginCases, ToggleTheSession)
{
    const LoginCase &c = GetParam();
    host.sessionID = c.session;
    host.account.startupLogin = c.startupLogin;
    host.account.savePassword = c.savePassword;
    shell.Commands().butLogin_Click();
    EXPECT_EQ(Did(), c.did);
    // The status line is drawn again after the change.
    EXPECT_EQ(view.captions["lblStatus"], host.sessionID > 0 ? "Online - 'alice@example.com' connected to "
                                                               "login.kestrune.example"
                                                             : "Offline");
}

INSTANTIATE_TEST_SUITE_P(Login, LoginCases, ::testing::ValuesIn(kLoginCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(CommandsTest, PreferencesReloadTheDriversOnlyOnTheDriversView)
{
    for (const int16_t screen : {ScreenIntroduction, ScreenGamesView, ScreenDriversView, ScreenDownloads, ScreenNews}) {
        SCOPED_TRACE(screen);
        shell.intScreen = screen;
        shell.Commands().butPreferences_Click();
        const std::string reload = screen == ScreenDriversView ? "ReloadUserData drivers" : "ReloadUserData games";
        EXPECT_THAT(Did(), ElementsAre("ShowPreferences", reload, "ShowWindow"));
        EXPECT_EQ(shell.intScreen, screen); // redrawn, not changed
    }
    // In tray mode the window stays as the preferences left it.
    host.autoSystemTray = true;
    shell.Commands().butPreferences_Click();
    EXPECT_THAT(Did(), ElementsAre("ShowPreferences", "ReloadUserData games"));
}

TEST_F(CommandsTest, TheStartupPageBoxWritesTheOppositeOfItsTick)
{
    view.checked["chkStartupScreen"] = true;
    shell.Commands().chkStartupScreen_Click();
    view.checked["chkStartupScreen"] = false;
    shell.Commands().chkStartupScreen_Click();
    EXPECT_THAT(Did(), ElementsAre("StartupScreen off", "StartupScreen on"));
    // The label toggles the box, which writes the setting.
    shell.Commands().lblStartupScreen_Click();
    EXPECT_TRUE(view.checked["chkStartupScreen"]);
    shell.Commands().lblStartupScreen_Click();
    EXPECT_FALSE(view.checked["chkStartupScreen"]);
    EXPECT_THAT(Did(), ElementsAre("StartupScreen off", "StartupScreen on"));
}

// A login server reached over HTTPS serves its pages over HTTPS too.
TEST_F(CommandsTest, TheServersPagesUseItsScheme)
{
    host.loginScheme = "https";
    shell.Commands().Form_KeyDown('W', Alt);
    EXPECT_THAT(Did(), ElementsAre("Navigate2 https://login.kestrune.example/minisite/news.asp @8"));
}

} // namespace
} // namespace Kestrune::test
