#include "secret/secret.h"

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
    const char *addresses[] = {nullptr, "", "unix:path=/nonexistent/kestrune-bus", "not an address"};
    for (const char *address : addresses) {
        SCOPED_TRACE(address ? address : "(unset)");
        const testsupport::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", address);
        auto store = secret::OpenDesktopStore("/tmp/kestrune-test-scope");
        EXPECT_FALSE(store->Save("Password", "Kestrune password", "hunter2"));
        EXPECT_EQ(store->Lookup("Password"), std::nullopt);
        store->Remove("Password");
    }
}

namespace {

// A private session bus, started for one test where the machine has the daemon.
class PrivateBus {
public:
    PrivateBus()
    {
        FILE *out = ::popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null", "r");
        if (!out) return;
        char address[512] = {}, pid[32] = {};
        if (std::fgets(address, sizeof address, out) && std::fgets(pid, sizeof pid, out)) {
            m_address = address;
            while (!m_address.empty() && m_address.back() == '\n') m_address.pop_back();
            m_pid = std::atoi(pid);
        }
        ::pclose(out);
    }
    ~PrivateBus()
    {
        if (m_pid > 0) ::kill(m_pid, SIGTERM);
    }
    const std::string &Address() const { return m_address; }

private:
    std::string m_address;
    pid_t m_pid = 0;
};

} // namespace

TEST(DesktopSecretStore, KeepsNothingWhenTheBusHasNoSecretService)
{
    PrivateBus bus;
    if (bus.Address().empty()) GTEST_SKIP() << "no dbus-daemon on this machine";
    const testsupport::ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", bus.Address());
    auto store = secret::OpenDesktopStore("/tmp/kestrune-test-scope");
    EXPECT_FALSE(store->Save("Password", "Kestrune password", "hunter2"));
    EXPECT_EQ(store->Lookup("Password"), std::nullopt);
}
