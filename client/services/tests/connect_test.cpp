#include "services/testsupport/sessionfixture.h"

#include "services/basconnect.h"

#include "codec/keysource.h"
#include "services/testsupport/readonlysettings.h"
#include "testsupport/scopedenv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace Kestrune::test {
namespace {

size_t CountRequests(const testserver::TestServer &server, std::string_view element)
{
    const auto requests = server.ServiceRequests();
    return std::count_if(requests.begin(), requests.end(),
                         [&](const std::string &r) { return r.find("<" + std::string(element)) != std::string::npos; });
}

std::string LastRequest(const testserver::TestServer &server, std::string_view element)
{
    const auto requests = server.ServiceRequests();
    for (auto it = requests.rbegin(); it != requests.rend(); ++it)
        if (it->find("<" + std::string(element)) != std::string::npos)
            return *it;
    return "";
}

TEST(basConnect, LoginAndLogoutKeepBothSessionIdentifiers)
{
    SessionFixture f;
    ASSERT_TRUE(f.made);
    kstConfig::Settings &settings = f.client->Settings();
    settings.SetConnectionLastSessionID(77);

    UserLogin(*f.client, "ann", "secret");
    const int32_t first = f.client->Session().Soap().SessionID();
    ASSERT_GT(first, 0) << ::testing::PrintToString(f.dialogs.errors) << ::testing::PrintToString(f.dialogs.generic);
    EXPECT_EQ(settings.ConnectionOpenSessionID(), first);
    EXPECT_EQ(f.dialogs.errors, std::vector<std::string>{"Information: Welcome back"});
    EXPECT_NE(LastRequest(*f.server, "kst_user_login").find("77"), std::string::npos) << "the last session is sent";
    EXPECT_FALSE(f.client->Session().UpdateRequired()) << "the build is the latest client";
    EXPECT_TRUE(IsLoggedIn(*f.client));

    EXPECT_TRUE(UserLogout(*f.client));
    EXPECT_EQ(f.client->Session().Soap().SessionID(), 0);
    EXPECT_EQ(settings.ConnectionOpenSessionID(), 0);
    EXPECT_EQ(settings.ConnectionLastSessionID(), first);

    const size_t logouts = CountRequests(*f.server, "kst_user_logout");
    EXPECT_TRUE(UserLogout(*f.client)) << "no session: nothing to do";
    EXPECT_EQ(CountRequests(*f.server, "kst_user_logout"), logouts);
}

TEST(basConnect, RefusedLoginTurnsStartupLoginOff)
{
    SessionFixture f;
    ASSERT_TRUE(f.made);
    f.client->Settings().SetStartupLogin(true);
    f.client->Settings().SetUsername("ann");

    EXPECT_FALSE(IsLoggedIn(*f.client)) << "no saved password: the wrong one";
    EXPECT_EQ(CountRequests(*f.server, "kst_user_login"), 1u);
    EXPECT_EQ(f.dialogs.errors, std::vector<std::string>{"Error: The username or password is wrong"});
    EXPECT_FALSE(f.client->Settings().StartupLogin());
    EXPECT_EQ(f.client->Settings().ConnectionOpenSessionID(), 0);
}

TEST(basConnect, UserEventsAreHeadedByStatus)
{
    SessionFixture f;
    ProcessLoginData(*f.client, "<r><x><userevent status=\"2\"><description>Slow</description></userevent></x>"
                                "<userevent status=\"7\"><description>Odd</description></userevent></r>");
    EXPECT_EQ(f.dialogs.errors, (std::vector<std::string>{"Warning: Slow", "Unknown Status: Odd"}));
}

TEST(basConnect, UnknownUserIsOfferedTheSignUpPage)
{
    SessionFixture f;
    ASSERT_TRUE(f.made);
    f.client->Settings().SetStartupLogin(true);
    f.client->Settings().SetInterfaceSkinID("PROMO1");
    f.dialogs.answers = {kit::AnswerYes};

    UserLogin(*f.client, "zed", "x");
    EXPECT_EQ(CountRequests(*f.server, "kst_user_login"), 0u);
    EXPECT_FALSE(f.client->Settings().StartupLogin());
    ASSERT_EQ(f.dialogs.generic.size(), 1u);
    EXPECT_NE(f.dialogs.generic[0].find("cannot find the username 'zed' in the user database."), std::string::npos);
    EXPECT_EQ(f.client->Session().Server().host, kstConfig::DefaultLoginServer);
    EXPECT_EQ(f.client->Settings().ConnectionLoginServer(), kstConfig::DefaultLoginServer);
    EXPECT_EQ(f.desktop.opened,
              std::vector<std::string>{"http://" + std::string(kstConfig::DefaultLoginServer) + "/signup.asp?promo=PROMO1"});
}

TEST(basConnect, SignUpButtonForAKnownUserOnlySaysSo)
{
    SessionFixture f;
    ASSERT_TRUE(f.made);
    EXPECT_TRUE(IsUserRegistered(*f.client, "ann", true));
    ASSERT_EQ(f.dialogs.generic.size(), 1u);
    EXPECT_NE(f.dialogs.generic[0].find("with the username 'ann'"), std::string::npos);
    EXPECT_TRUE(f.desktop.opened.empty());
}

TEST(basConnect, RefusedLogoutKeepsTheSettings)
{
    SessionFixture f;
    ASSERT_TRUE(f.made);
    UserLogin(*f.client, "ann", "secret");
    const int32_t session = f.client->Session().Soap().SessionID();
    ASSERT_GT(session, 0);
    f.server->SetReplyFault(testserver::ReplyFault::EmptyEnvelope);
    EXPECT_FALSE(UserLogout(*f.client));
    EXPECT_EQ(f.client->Settings().ConnectionOpenSessionID(), session);
    f.server->SetReplyFault(testserver::ReplyFault::None);
}

TEST(basConnect, SendUserDetailsWithoutAUserAsksNothing)
{
    SessionFixture f;
    ASSERT_TRUE(f.made);
    SendUserDetails(*f.client, 42, "");
    EXPECT_EQ(CountRequests(*f.server, "kst_senduserdetails"), 0u);
    EXPECT_EQ(f.dialogs.errors.back(), "Error: Username not set");

    // The empty user's choice fell back to the built-in server: ask the test server again.
    f.client->Session().SetHost(f.server->Domain());
    SendUserDetails(*f.client, 42, "ann");
    EXPECT_EQ(f.dialogs.generic.back(), "Your details have been sent to 'ann'");
}

TEST(basConnect, ConnectionStateComesFromTheSystemOrLocalMode)
{
    SessionFixture f;
    struct Case {
        std::optional<bool> reachable;
        bool local;
        bool online;
    };
    for (const Case c : {Case{std::nullopt, false, true}, Case{true, false, true}, Case{false, false, false},
                         Case{false, true, true}}) {
        f.desktop.reachable = c.reachable;
        // The fake computer's name is "HOST": a server by that name is this computer's.
        f.client->Session().SetServer({c.local ? "host" : f.server->Domain()}, true);
        f.client->Session().PointAtLoginServer("HOST");
        EXPECT_EQ(IsConnectionOnline(*f.client), c.online);
    }
}

// No server on this computer can be reached by the computer's name: whichever way the server is
// chosen, the user is told so plainly, asked nothing, and keeps the saved server and start-up login.
TEST(basConnect, LoginServerNamedLikeThisComputerIsToldPlainlyAndKept)
{
    const struct {
        const char *name;
        std::function<void(Client &)> choose;
    } cases[] = {
        {"login", [](Client &client) { UserLogin(client, "ann", "secret"); }},
        {"sign-up button", [](Client &client) { EXPECT_FALSE(IsUserRegistered(client, "ann", true)); }},
        {"send details", [](Client &client) { SendUserDetails(client, 42, "ann"); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SessionFixture f;
        ASSERT_TRUE(f.made);
        f.client->Session().SetHost("host"); // the fake computer name is "HOST"
        f.client->Settings().SetConnectionLoginServer("host");
        f.client->Settings().SetStartupLogin(true);

        c.choose(*f.client);
        ASSERT_EQ(f.dialogs.generic.size(), 1u);
        EXPECT_NE(f.dialogs.generic[0].find("'host' is the name of this computer"), std::string::npos)
            << f.dialogs.generic[0];
        EXPECT_TRUE(f.dialogs.errors.empty()) << ::testing::PrintToString(f.dialogs.errors);
        EXPECT_TRUE(f.desktop.opened.empty()) << "no sign-up page";
        EXPECT_EQ(f.client->Session().Server().host, "host");
        EXPECT_EQ(f.client->Settings().ConnectionLoginServer(), "host");
        EXPECT_TRUE(f.client->Settings().StartupLogin());
        EXPECT_TRUE(f.server->ServiceRequests().empty());
        EXPECT_TRUE(f.client->Session().IsLocalServer());
        f.desktop.reachable = false;
        EXPECT_TRUE(IsConnectionOnline(*f.client));
    }
}

// Settings kept as links into a folder that cannot be written (a read-only store of dotfiles), the
// data key with them or not: LOG IN of a user the server knows. The server's answer stands: the
// user logs in though the login server and the session cannot be saved, and where no question can
// be sent (no key, none can be stored) nothing is said of the account. What cannot be written is
// said once, naming the folder; nothing asks to retry. Regression: the failed save of the login
// server turned the user into one "not found" in the user database.
TEST(basConnect, SettingsThatCannotBeWrittenNeverChangeTheServersAnswer)
{
    const struct {
        const char *name;
        bool key;
        std::string cannot; // after the folder's path: what the registry says
        std::string shown;  // what the user is shown besides the box
        size_t logins;
    } cases[] = {
        {"the login server not saved", true, "", "Information: Welcome back\n", 1},
        {"no data key", false,
         "There is no encryption key in HKEY_LOCAL_MACHINE\\SOFTWARE\\Brindlecote\\Kestrune\\Codec Key, and none "
         "can be stored: ",
         "", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SessionFixture f;
        ASSERT_TRUE(f.made);
        // The settings and the data key in one folder, as the program keeps them.
        testsupport::ScopedEnv home("KESTRUNE_HOME", f.tmp / "registry");
        f.client->Settings().SetStartupLogin(true);
        f.client->Session().ApplyConnectionSettings(f.client->Settings()); // requests sealed, as the start sets
        if (c.key)
            codec::RegistryKeySource()->GetKey();
        const ReadOnlySettings settings(f.tmp);
        const auto said = settings.Run([&](std::ostream &out) {
            UserLogin(*f.client, "ann", "secret");
            out << "session: " << (f.client->Session().Soap().SessionID() > 0 ? "open" : "none") << "\n";
            out << "logged out: " << UserLogout(*f.client) << "\n";
            out << "StartupLogin: " << f.client->Settings().StartupLogin() << "\n";
            ReadOnlySettings::Shown(out, {f.dialogs.errors, f.dialogs.generic, f.desktop.messageBoxes, f.desktop.asked});
        });
        if (!said)
            GTEST_SKIP() << "no folder can be mounted read-only here";
        EXPECT_EQ(*said, std::string("session: ") + (c.key ? "open" : "none") + "\nlogged out: 1\nStartupLogin: 1\n" +
                             c.shown + settings.Message(c.cannot) + "\n");
        EXPECT_EQ(CountRequests(*f.server, "kst_user_login"), c.logins);
    }
}

class LoginServerChoice : public ::testing::TestWithParam<bool> {};

// Server A lists B; the user lives on B only. The user's server becomes B and is saved, while the
// login request of the same call still goes to A, the server that was asked.
TEST_P(LoginServerChoice, UserFoundOnAnotherServer)
{
    SessionFixture f(GetParam());
    ASSERT_TRUE(f.made);
    testserver::TestServer other(f.options);
    other.AddUser("bob", "pw");
    f.server->SetServerList({{f.server->Domain(), f.server->Domain(), "a.test"}, {other.Domain(), other.Domain(), "b.test"}});
    f.client->Session().SetServer(f.client->Session().Server(), false);

    UserLogin(*f.client, "bob", "pw");
    EXPECT_EQ(f.client->Session().Server().host, other.Domain());
    EXPECT_EQ(f.client->Session().EmailDomain(), "b.test");
    EXPECT_EQ(f.client->Settings().ConnectionLoginServer(), (GetParam() ? "https://" : "") + other.Domain())
        << "saved with its scheme";
    EXPECT_EQ(CountRequests(*f.server, "kst_user_login"), 1u);
    EXPECT_EQ(CountRequests(other, "kst_user_login"), 0u);
    EXPECT_GE(CountRequests(other, "kst_user_exists"), 1u);
}

TEST_P(LoginServerChoice, AHostThatIsNoPlainHostIsRefused)
{
    SessionFixture f(GetParam());
    ASSERT_TRUE(f.made);
    f.server->SetServerList({{"evil.test/path?x=", "evil.test", "e.test"}});
    EXPECT_FALSE(SetLoginServer(*f.client, "bob"));
    EXPECT_EQ(f.client->Session().Server().host, kstConfig::DefaultLoginServer);
}

INSTANTIATE_TEST_SUITE_P(Schemes, LoginServerChoice, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "https" : "http"; });

} // namespace
} // namespace Kestrune::test
