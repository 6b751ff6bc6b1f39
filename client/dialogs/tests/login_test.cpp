/*
 * Tests LoginForm and the frmLogin window built around it. A fixture gives each test a temporary
 * directory, settings over an in-memory secret store, a TestHost that collects errors, and a
 * ScriptedAccount whose calls and session results the cases set. Table-driven cases cover
 * validation, loading and saving, a keyring that refuses, the login outcome and the sign-up calls.
 * Two tests reach further: one uses the desktop's own secret store on a private keyring, the other
 * a SOAP account against a local test server. The last group loads the window itself and drives
 * its controls.
 */
#include "dialogs/frmlogin.h"
#include "dialogs/loginform.h"
#include "kit/picturebutton.h"
#include "kit/shared.h"
#include "kstConfig/settings.h"
#include "kstSOAP/soap.h"
#include "secret/secret.h"
#include "testhost.h"
#include "tooltips_p.h"

#include "codec/keysource.h"
#include "testserver/testserver.h"
#include "testkeyring/keyring.h"
#include "testsupport/scopedenv.h"
#include "testsupport/tempdir.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>

namespace {

using namespace Kestrune::test;
using Kestrune::LoginField;
using Kestrune::LoginForm;

// Joins piece the given number of times; a zero or negative count gives an empty string.
std::string Repeat(std::string_view piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

struct LoginFixture : ::testing::Test {
    // Members are initialised in declaration order, so tmp and secrets must stay above settings,
    // which is built from both.
    testsupport::TempDir tmp{"dialogs-login"};
    std::shared_ptr<MemorySecrets> secrets = std::make_shared<MemorySecrets>();
    std::unique_ptr<kstConfig::Settings> settings = MakeSettings(tmp.Path(), secrets);
    TestHost host;
    ScriptedAccount account;
    std::vector<std::pair<std::string, LoginField>> messages; // shown, with the box to correct

    // The message handler captures the fixture, so a form must not outlive it; every message it
    // shows is appended to messages.
    LoginForm Form()
    {
        LoginForm form(host, *settings, account);
        form.onMessage = [this](const std::string &message, LoginField field) {
            messages.emplace_back(message, field);
        };
        return form;
    }

    // Every byte the registry hive files hold: the password must never be among them.
    std::string RegistryText()
    {
        std::string all;
        // Reads every regular file under the registry folder in binary and joins them, so a search
        // finds the password wherever it may have been written.
        for (const auto &entry : std::filesystem::recursive_directory_iterator(tmp.Path() + "/registry"))
            if (entry.is_regular_file()) {
                std::ifstream in(entry.path(), std::ios::binary);
                all.append(std::istreambuf_iterator<char>(in), {});
            }
        return all;
    }
};

TEST_F(LoginFixture, ValidationStopsAtTheFirstFailureWithItsMessage)
{
    const std::string user100(100, 'u'), pass50(50, 'p');
    struct Case {
        std::string username, password;
        const char *message; // null: passes
        LoginField focus;
    };
    // The rows put the limits at 100 characters for the user name and 50 for the password: 100 and
    // 50 pass, while 101 and 51 fail, and the user name is checked before the password.
    const Case cases[] = {
        {"", "", "Please enter your email address in the box provided.", LoginField::Username},
        {"", "secret", "Please enter your email address in the box provided.", LoginField::Username},
        {user100 + "u", "secret", "Your username is too long, please re-enter it.", LoginField::Username},
        {user100, "", "Please enter your password in the box provided.", LoginField::Password},
        {"ann@example.com", pass50 + "p", "Your password is too long, please re-enter it.", LoginField::Password},
        {user100, pass50, nullptr, LoginField::None},
        // The form of the address is not checked: the server decides.
        {"not an address", "secret", nullptr, LoginField::None},
        // Limits count characters, not bytes.
        {Repeat("\xc3\xa9", 100), "secret", nullptr, LoginField::None},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.username.substr(0, 20) + "/" + c.password.substr(0, 20));
        messages.clear();
        account.calls.clear();
        // With no session after login and no update required, even a valid row makes Login return
        // false, so closes is false in every row.
        account.sessionAfterLogin = 0;
        LoginForm form = Form();
        form.txtUsername = c.username;
        form.txtPassword = c.password;
        const bool closes = form.Login();
        EXPECT_FALSE(closes);
        if (c.message == nullptr) {
            EXPECT_TRUE(messages.empty());
            ASSERT_EQ(account.calls.size(), 1u);
            // A valid row sends exactly one login, carrying the typed details.
            EXPECT_EQ(account.calls[0], "UserLogin " + c.username + " " + c.password);
        } else {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].first, c.message);
            EXPECT_EQ(messages[0].second, c.focus);
            EXPECT_TRUE(account.calls.empty()) << "a login was sent";
        }
    }
}

TEST_F(LoginFixture, LoadDataShowsTheStoredDetailsAndClearsOverLongOnes)
{
    struct Case {
        std::string username, password;
        bool savePassword;
        std::string shownUser, shownPassword;
        int ticked;
        std::string storedUser, storedPassword;
    };
    const std::string u100(100, 'u'), p50(50, 'p');
    // Each row fills the store, loads, then checks the boxes and what the store holds afterwards;
    // a 101-character name or a 51-character password is cleared in both places.
    const Case cases[] = {
        {u100, "pw", true, u100, "pw", 1, u100, "pw"},
        {u100 + "u", "pw", true, "", "pw", 1, "", "pw"},
        {"ann", p50, true, "ann", p50, 1, "ann", p50},
        // Cleared from the store even when it is not to be shown.
        {"ann", p50 + "p", false, "ann", "", 0, "ann", ""},
        {"ann", "pw", false, "ann", "", 0, "ann", "pw"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.username.size()) + "/" + std::to_string(c.password.size()));
        settings->SetUsername(c.username);
        settings->SetPassword(c.password);
        settings->SetConnectionSavePassword(c.savePassword);
        LoginForm form = Form();
        form.LoadData();
        EXPECT_EQ(form.txtUsername, c.shownUser);
        EXPECT_EQ(form.txtPassword, c.shownPassword);
        EXPECT_EQ(form.chkSavePassword, c.ticked);
        EXPECT_EQ(settings->Username(), c.storedUser);
        EXPECT_EQ(settings->Password(), c.storedPassword);
    }
    // The streamed front() is evaluated only when the expectation fails, that is, only when errors
    // holds something.
    EXPECT_TRUE(host.errors.empty()) << host.errors.front();
}

TEST_F(LoginFixture, SaveDataFollowsTheOutcomeOfTheLastAttempt)
{
    struct Case {
        int32_t session;
        int ticked;
        std::string user, password;
        bool savePassword;
    };
    // Every row starts from the same stored old name, password and tick, so it shows exactly what
    // SaveData writes for that session and box.
    const Case cases[] = {
        {-1, 1, "", "", false},              // unknown user: nothing kept
        {-2, 1, "ann", "", false},           // wrong password: the user name only
        {0, 0, "ann", "", false},            // closed without a session, box unticked
        {0, 1, "ann", "pw", true},
        {17, 1, "ann", "pw", true},
        {17, 0, "ann", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.session) + " ticked " + std::to_string(c.ticked));
        settings->SetUsername("old");
        settings->SetPassword("oldpw");
        settings->SetConnectionSavePassword(true);
        account.session = c.session;
        LoginForm form = Form();
        form.txtUsername = "ann";
        form.txtPassword = "pw";
        form.chkSavePassword = c.ticked;
        form.SaveData();
        EXPECT_EQ(settings->Username(), c.user);
        EXPECT_EQ(settings->Password(), c.password);
        EXPECT_EQ(settings->ConnectionSavePassword(), c.savePassword);
        // An empty password is no saved password at all.
        EXPECT_EQ(secrets->secrets.empty(), c.password.empty());
    }
    // The old password may only have been held by the secret store, never by the registry hive
    // files.
    EXPECT_EQ(RegistryText().find("oldpw"), std::string::npos);
}

TEST_F(LoginFixture, SaveDataTellsTheUserWhenTheKeyringRefuses)
{
    account.session = 5;
    // A locked in-memory store refuses the password, which gives SaveData the refusal it must
    // report.
    secrets->locked = true;
    LoginForm form = Form();
    form.txtUsername = "ann";
    form.txtPassword = "pw";
    form.chkSavePassword = 1;
    form.SaveData();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].first.find("could not be saved"), std::string::npos) << messages[0].first;
    EXPECT_NE(messages[0].first.find("locked"), std::string::npos) << messages[0].first;
    // The message carries the refusal's description but must not echo the typed password.
    EXPECT_EQ(messages[0].first.find("pw\r"), std::string::npos);
    EXPECT_EQ(settings->Username(), "ann");
    EXPECT_TRUE(secrets->secrets.empty());
    // Regression: the box stayed ticked, so the next start claimed a saved password it did not have.
    EXPECT_FALSE(settings->ConnectionSavePassword());
    EXPECT_EQ(form.chkSavePassword, 0);
}

// The form over the real settings and the desktop's own secret store: without a Secret Service on
// the bus, and with a locked keyring, "Save settings" keeps nothing, says so once and is cleared;
// with the keyring open the password is kept.
TEST(LoginKeyring, SaveSettingsWithoutAKeyringSaysSoOnceAndClearsTheBox)
{
    const testsupport::TempDir temp("dialogs-keyring");
    testkeyring::PrivateKeyring keyring(std::filesystem::path(temp.Path()) / "keyring");
    if (!keyring.Problem().empty())
        GTEST_SKIP() << "no keyring here: " << keyring.Problem();
    const std::string busWithKeyring = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    struct Case {
        const char *name;
        std::optional<std::string> bus; // nullopt: no session bus announced
        bool locked;
        bool kept;
    };
    const Case cases[] = {
        {"no session bus", std::nullopt, false, false},
        {"keyring locked", busWithKeyring, true, false},
        {"keyring open", busWithKeyring, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row runs under its own bus address, with none announced for the first row.
        testsupport::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", c.bus ? c.bus->c_str() : nullptr);
        if (c.locked)
            keyring.Lock();
        TestHost host;
        ScriptedAccount account;
        account.session = 5;
        // A settings folder per row name, so no row reads what another one saved.
        auto settings = MakeSettings(std::filesystem::path(temp.Path()) / c.name,
                                     secret::OpenDesktopStore(std::string("dialogs-test ") + c.name));
        std::vector<std::string> messages;
        // Loads the window's boxes from the settings, ticks "Save settings" when asked, and closes.
        const auto close = [&](bool tick) {
            LoginForm form(host, *settings, account);
            form.onMessage = [&](const std::string &message, LoginField) { messages.push_back(message); };
            form.LoadData();
            form.txtUsername = "ann";
            form.txtPassword = "pw";
            if (tick)
                form.chkSavePassword = 1;
            form.SaveData();
            // Returns the box as SaveData leaves it, which is 0 whenever the password could not be
            // kept.
            return form.chkSavePassword;
        };
        EXPECT_EQ(close(true), c.kept ? 1 : 0);
        EXPECT_EQ(settings->ConnectionSavePassword(), c.kept);
        EXPECT_EQ(settings->Password(), c.kept ? "pw" : "");
        // The next closing of the window, the box as the start left it, says nothing more.
        close(false);
        // Across both closes, a refused row shows exactly one message and a kept row shows none.
        EXPECT_EQ(messages.size(), c.kept ? 0u : 1u);
        if (!messages.empty()) {
            EXPECT_NE(messages[0].find("could not be saved"), std::string::npos) << messages[0];
        }
        // The keyring is unlocked again and a kept password removed, so the next row starts from
        // an open, empty keyring.
        if (c.locked) {
            keyring.Unlock();
            ASSERT_EQ(keyring.Problem(), "");
        }
        if (c.kept)
            settings->SetPassword("");
    }
}

TEST_F(LoginFixture, LoginOutcomeDecidesStatusAndClose)
{
    struct Case {
        int32_t session;
        bool updateRequired;
        bool closes;
        int16_t status;
    };
    // A positive session closes the window and reports Connected; zero or -2 keep it open and
    // report Disconnected.
    const Case cases[] = {
        {12, false, true, Kestrune::StatusConnected},
        {0, false, false, Kestrune::StatusDisconnected},
        {-2, false, false, Kestrune::StatusDisconnected},
        // The client must be updated first: the window goes, though no session opened.
        {0, true, true, Kestrune::StatusDisconnected},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.session);
        std::vector<int16_t> statuses;
        account.sessionAfterLogin = c.session;
        account.updateRequiredAfterLogin = c.updateRequired;
        LoginForm form = Form();
        form.onStatus = [&](int16_t code) { statuses.push_back(code); };
        // Runs inside UserLogin and checks that the status was already Connecting when the login
        // went out.
        account.duringLogin = [&] { EXPECT_EQ(form.Status(), Kestrune::StatusConnecting); };
        form.txtUsername = "ann";
        form.txtPassword = "pw";
        EXPECT_EQ(form.Login(), c.closes);
        // Exactly two reports per login: Connecting first, then the outcome.
        EXPECT_EQ(statuses, (std::vector<int16_t>{Kestrune::StatusConnecting, c.status}));
    }
}

TEST_F(LoginFixture, SignUpAndSendDetailsUseTheTypedUserName)
{
    LoginForm form = Form();
    form.txtUsername = "new@example.com";
    QWidget owner;
    form.SignUp();
    form.SendDetails(&owner);
    // The recorded calls follow SignUp's two steps and then SendDetails, each carrying the typed
    // user name.
    EXPECT_EQ(account.calls, (std::vector<std::string>{"PrepareConnection", "IsUserRegistered new@example.com offer",
                                                       "SendUserDetails new@example.com"}));
    EXPECT_EQ(account.sendDetailsOwner, &owner);
}

// The login through the server service, as the client sends it.
class ServerAccount : public Kestrune::LoginAccount {
public:
    // Points the client at the test server's service description, using the same key source the
    // server was built with.
    explicit ServerAccount(testserver::TestServer &server, std::shared_ptr<codec::KeySource> keys)
        : soap(kstSOAP::Environment{std::move(keys), {}, {}})
    {
        soap.SetWSDL_URL(server.Url("/Soap/kstRope.wsdl"));
        soap.SetSOAPTimeout(60000);
    }
    ~ServerAccount() override { soap.SetSessionID(0); }
    int32_t SessionID() override { return soap.SessionID(); }
    // Never reports a required update, so a failed login against the server makes Login return
    // false.
    bool UpdateRequired() override { return false; }
    void UserLogin(const std::string &username, const std::string &password) override
    {
        soap.UserLogin(username, password, "HOST", "", 0, 0, "Kestrune Client");
    }
    void PrepareConnection() override {}
    bool IsUserRegistered(const std::string &username, bool) override { return soap.UserExists(username); }
    bool SendUserDetails(QWidget *, const std::string &username) override { return soap.SendUserDetails(username); }

    kstSOAP::SOAP soap;
};

// One fixed key source is given both to the server and to every ServerAccount built from it.
std::shared_ptr<codec::KeySource> TestKeys()
{
    codec::Key key{};
    for (size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<uint8_t>(i * 5 + 1);
    return std::make_shared<codec::FixedKeySource>(key);
}

TEST_F(LoginFixture, LoginAgainstTheServerKeepsWhatTheUserAskedFor)
{
    const auto keys = TestKeys();
    testserver::TestServer server(testserver::ServerOptions{0, nullptr, keys});
    // The only user the server knows.
    server.AddUser("ann@example.com", "c0rrect horse");
    struct Case {
        std::string password;
        bool ticked;
        bool connected;
        std::string storedPassword;
        bool savePassword;
    };
    // For the wrong password the session is not positive, but it is neither -1 nor -2, so SaveData
    // keeps the name and, with the box ticked, the typed password.
    const Case cases[] = {
        {"c0rrect horse", true, true, "c0rrect horse", true},
        {"c0rrect horse", false, true, "", false},
        {"wrong", true, false, "wrong", true}, // no session, but the server gave no verdict on the user
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.password + (c.ticked ? " saved" : " not saved"));
        // Set before each row so that the password seen afterwards is the one SaveData wrote.
        settings->SetPassword("earlier");
        ServerAccount serverAccount(server, keys);
        LoginForm form(host, *settings, serverAccount);
        form.txtUsername = "ann@example.com";
        form.txtPassword = c.password;
        form.chkSavePassword = c.ticked ? 1 : 0;
        EXPECT_EQ(form.Login(), c.connected);
        EXPECT_EQ(serverAccount.SessionID() > 0, c.connected);
        EXPECT_EQ(form.Status(), c.connected ? Kestrune::StatusConnected : Kestrune::StatusDisconnected);
        form.SaveData();
        EXPECT_EQ(settings->Username(), "ann@example.com");
        EXPECT_EQ(settings->Password(), c.storedPassword);
        EXPECT_EQ(settings->ConnectionSavePassword(), c.savePassword);
        // Whatever was typed, right or wrong, must never reach the hive files.
        EXPECT_EQ(RegistryText().find(c.password), std::string::npos) << "the password reached the registry";
    }
    EXPECT_TRUE(host.errors.empty()) << host.errors.front();
}

// The window over the same logic.
TEST_F(LoginFixture, WindowLoadsTheDetailsAndClosesAfterALogin)
{
    settings->SetUsername("ann");
    settings->SetPassword("pw");
    settings->SetConnectionSavePassword(true);
    account.sessionAfterLogin = 3;
    Kestrune::frmLogin window(host, nullptr, *settings, account);
    // Load fills the boxes from the settings; with ConnectionSavePassword set, the stored password
    // is shown, masked.
    window.Load();
    auto *user = static_cast<QLineEdit *>(window.Control("txtUsername"));
    auto *password = static_cast<QLineEdit *>(window.Control("txtPassword"));
    auto *save = static_cast<QCheckBox *>(window.Control("chkSavePassword"));
    EXPECT_EQ(user->text(), "ann");
    EXPECT_EQ(password->text(), "pw");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(save->isChecked());
    EXPECT_TRUE(window.Control("picDisconnected")->isVisibleTo(&window));
    EXPECT_FALSE(window.Control("picConnected")->isVisibleTo(&window));
    EXPECT_EQ(window.windowTitle().toStdString(), kit::ProgramName() + " Login");

    // The save caption toggles the same box; twice leaves it as it was.
    window.lblSavePassword_Click();
    EXPECT_FALSE(save->isChecked());
    window.lblSavePassword_Click();
    EXPECT_TRUE(save->isChecked());

    // Enter in the password box logs in.
    password->setText("pw2");
    // Return in the password box logs in with the edited text; session 3 closes the window, and
    // the stored password becomes the new one.
    QTest::keyClick(password, Qt::Key_Return);
    EXPECT_EQ(account.calls, (std::vector<std::string>{"UserLogin ann pw2"}));
    EXPECT_TRUE(window.Unloaded());
    EXPECT_EQ(settings->Password(), "pw2");
    EXPECT_TRUE(host.errors.empty()) << host.errors.front();
}

TEST_F(LoginFixture, WindowStaysOpenAfterAFailedLoginUnlessAnUpdateIsRequired)
{
    // A failed login closes the window only when the account asks for an update; the status
    // picture stays on Disconnected either way, and Close unloads the window.
    for (const bool updateRequired : {false, true}) {
        SCOPED_TRACE(updateRequired);
        account.calls.clear();
        account.sessionAfterLogin = 0;
        account.updateRequiredAfterLogin = updateRequired;
        Kestrune::frmLogin window(host, nullptr, *settings, account);
        window.Load();
        static_cast<QLineEdit *>(window.Control("txtUsername"))->setText("ann");
        static_cast<QLineEdit *>(window.Control("txtPassword"))->setText("pw");
        window.butLogin_Click();
        EXPECT_EQ(account.calls.size(), 1u);
        EXPECT_EQ(window.Unloaded(), updateRequired);
        EXPECT_TRUE(window.Control("picDisconnected")->isVisibleTo(&window));
        window.butClose_Click();
        EXPECT_TRUE(window.Unloaded());
    }
}

TEST_F(LoginFixture, WindowBackgroundFollowsTheSkinWhateverItsCase)
{
    struct Case {
        const char *skin;
        const char *picture;
    };
    // A lower-case and an upper-case skin name each pick their own picture, while an empty or an
    // unknown name falls back to the default picture.
    const Case cases[] = {{"", "dialogs/loginwindow.png"},
                          {"kvx001", "dialogs/loginwindow-kovex.png"},
                          {"OPLA001", "dialogs/loginwindow-opla.png"},
                          {"other", "dialogs/loginwindow.png"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.skin);
        host.skin = c.skin;
        Kestrune::frmLogin window(host, nullptr, *settings, account);
        window.Load();
        const QImage expected = kit::SharedPicture(c.picture).toImage();
        ASSERT_FALSE(expected.isNull());
        EXPECT_EQ(window.Background().toImage(), expected);
    }
}

TEST_F(LoginFixture, WindowOutlineIsTheWholeWindow)
{
    // The outline points are the same at display factors 1.0 and 0.8, and at both factors the
    // outline covers the whole window.
    for (const double factor : {1.0, 0.8}) {
        host.factor = factor;
        Kestrune::frmLogin window(host, nullptr, *settings, account);
        window.Load();
        EXPECT_EQ(window.GP0X(1), 6675);
        EXPECT_EQ(window.GP0Y(3), 5340);
        EXPECT_EQ(window.GP0X(4), 0);
        EXPECT_TRUE(window.Outline().contains(window.rect())) << factor;
    }
}

TEST_F(LoginFixture, WindowHasBalloonTipsOnlyWhileTheSettingIsOn)
{
    for (const bool on : {true, false}) {
        host.enableTooltips = on;
        Kestrune::frmLogin window(host, nullptr, *settings, account);
        window.Load();
        int tips = 0;
        for (QWidget *child : window.findChildren<QWidget *>())
            tips += dynamic_cast<kit::BalloonTip *>(child) != nullptr ? 1 : 0;
        // Five balloon tips while the setting is on, none while it is off.
        EXPECT_EQ(tips, on ? 5 : 0) << on;
    }
}

} // namespace
