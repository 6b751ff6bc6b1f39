/*
 * Tests the desktop secret store in three settings: no usable bus address, a private bus with no
 * Secret Service, and a real keyring on a private bus that can be locked and unlocked. Each
 * setting places its bus address in DBUS_SESSION_BUS_ADDRESS through a ScopedEnv, and the bus and
 * keyring tests skip where the machine lacks what they need. The last test checks that ScopeOf
 * gives one text for every spelling of a folder, before and after it exists.
 */
#include "secret/secret.h"
#include "testkeyring/keyring.h"
#include "testsupport/tempdir.h"

#include "testsupport/scopedenv.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/types.h>

// Tests and build machines have no desktop session: the store must see that at once, keep
// nothing, and never start a bus of its own.
TEST(DesktopSecretStore, KeepsNothingWithoutASecretService)
{
    // Unset and empty stop at the address check in the probe; the missing socket and the
    // unparsable text stop at the failed connection.
    const char *addresses[] = {nullptr, "", "unix:path=/nonexistent/kestrune-bus", "not an address"};
    for (const char *address : addresses) {
        SCOPED_TRACE(address ? address : "(unset)");
        const testsupport::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", address);
        auto store = secret::OpenDesktopStore("/tmp/kestrune-test-scope");
        EXPECT_EQ(store->Save("Password", "Kestrune password", "hunter2").outcome, secret::Outcome::NoStore);
        EXPECT_EQ(store->Lookup("Password"), std::nullopt);
        EXPECT_EQ(store->Remove("Password").outcome, secret::Outcome::NoStore);
    }
}

namespace {

// A private session bus, started for one test where the machine has the daemon.
class PrivateBus {
public:
    // Starts a session bus forked into the background; its first two output lines are the address
    // and the pid. A failed popen or a missing line leaves the address empty, which the test reads
    // as no daemon.
    PrivateBus()
    {
        FILE *out = ::popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null", "r");
        if (!out) return;
        char address[512] = {}, pid[32] = {};
        if (std::fgets(address, sizeof address, out) && std::fgets(pid, sizeof pid, out)) {
            m_address = address;
            while (!m_address.empty() && m_address.back() == '\n') m_address.pop_back();
            // Text that is not a number gives 0, which the destructor leaves alone.
            m_pid = std::atoi(pid);
        }
        ::pclose(out);
    }
    ~PrivateBus()
    {
        // Only a positive pid is signalled, so a bus that did not start kills nothing.
        if (m_pid > 0) ::kill(m_pid, SIGTERM);
    }
    const std::string &Address() const { return m_address; }

private:
    std::string m_address;
    pid_t m_pid = 0;
};

} // namespace

// The bus runs but no one owns the Secret Service name, so the probe answers false and nothing
// reaches libsecret.
TEST(DesktopSecretStore, KeepsNothingWhenTheBusHasNoSecretService)
{
    PrivateBus bus;
    if (bus.Address().empty()) GTEST_SKIP() << "no dbus-daemon on this machine";
    const testsupport::ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", bus.Address());
    auto store = secret::OpenDesktopStore("/tmp/kestrune-test-scope");
    EXPECT_EQ(store->Save("Password", "Kestrune password", "hunter2").outcome, secret::Outcome::NoStore);
    EXPECT_EQ(store->Lookup("Password"), std::nullopt);
}

// A real keyring on a private bus: what it keeps, and what it refuses while locked.
TEST(DesktopSecretStore, KeyringKeepsAndRefusesWhileLocked)
{
    const testsupport::TempDir home("kestrune-keyring");
    testkeyring::PrivateKeyring keyring(home.Path());
    if (!keyring.Problem().empty()) GTEST_SKIP() << "no keyring here: " << keyring.Problem();
    auto store = secret::OpenDesktopStore("/tmp/kestrune-test-scope");
    // A second scope on the same keyring, which must not see the first store's item.
    auto other = secret::OpenDesktopStore("/tmp/kestrune-other-scope");
    // Three saves check replacement: the value read back is the last one saved, "old".
    EXPECT_EQ(store->Save("Password", "Kestrune password", "old").outcome, secret::Outcome::Done);
    EXPECT_EQ(store->Save("Password", "Kestrune password", "older-replaced").outcome, secret::Outcome::Done);
    EXPECT_EQ(store->Save("Password", "Kestrune password", "old").outcome, secret::Outcome::Done);
    EXPECT_EQ(other->Lookup("Password"), std::nullopt) << "scopes are apart";
    EXPECT_EQ(store->Lookup("Password"), "old");

    // While locked, Save must not overwrite and Remove must not claim Done, and both must give a
    // reason.
    keyring.Lock();
    // Regression: the refused removal was dropped, and the old password came back at the next unlock.
    for (const auto &result : {store->Save("Password", "Kestrune password", "new"), store->Remove("Password")}) {
        EXPECT_EQ(result.outcome, secret::Outcome::Refused);
        EXPECT_FALSE(result.reason.empty());
    }
    // A locked item reads as nothing.
    EXPECT_EQ(store->Lookup("Password"), std::nullopt);

    keyring.Unlock();
    // The keyring must really be open again before the old value is expected back.
    ASSERT_EQ(keyring.Problem(), "");
    // The refused Save and Remove left the earlier value in place.
    EXPECT_EQ(store->Lookup("Password"), "old");
    EXPECT_EQ(store->Remove("Password").outcome, secret::Outcome::Done);
    EXPECT_EQ(store->Lookup("Password"), std::nullopt);
    EXPECT_EQ(store->Remove("Password").outcome, secret::Outcome::Done) << "nothing to forget is no failure";
}

// Every spelling, with a trailing slash, a doubled slash, "./", "x/../" through a missing x, or a
// link, must give the path of cfg itself.
TEST(SecretScope, OneTextForEverySpellingOfTheFolder)
{
    const testsupport::TempDir temp("kestrune-scope");
    const std::filesystem::path base = temp.Path();
    std::filesystem::create_directory(base / "cfg");
    std::filesystem::create_directory_symlink(base / "cfg", base / "link");
    const std::string expected = (base / "cfg").string();
    const std::filesystem::path spellings[] = {base / "cfg", base / "cfg/", base / "./cfg", base / "x/../cfg",
                                               base / "cfg//", base / "link"};
    for (const auto &spelling : spellings) {
        SCOPED_TRACE(spelling);
        EXPECT_EQ(secret::ScopeOf(spelling), expected);
    }
    // Before the folder exists (the first run) as after.
    EXPECT_EQ(secret::ScopeOf(base / "new/"), (base / "new").string());
    EXPECT_EQ(secret::ScopeOf(base / "./new"), (base / "new").string());
    const auto here = std::filesystem::current_path();
    // ScopeOf resolves a relative name against the current folder, so the test moves into base and
    // then back.
    std::filesystem::current_path(base);
    EXPECT_EQ(secret::ScopeOf("cfg"), expected);
    std::filesystem::current_path(here);
}
