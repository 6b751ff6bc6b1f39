// The main window's host over a real client: the answers the hover tick asks for 20 times a second
// are kept, yet a setting another process writes is seen within a quarter second.
#include "services/testsupport/fakes.h"

#include "main/clientmainhost.h"
#include "services/clientkithost.h"

#include "kstConfig/settings.h"

#include <gtest/gtest.h>

#include <chrono>

namespace Kestrune::test {
namespace {

class HostOverAClient : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fixture.MakeObjects()); }

    // Another process's settings: the same registry folder, an object of its own.
    kstConfig::Settings Other()
    {
        kstConfig::SettingsEnvironment environment;
        environment.registryFolder = fixture.tmp.Path() + "/registry";
        environment.programFolder = fixture.tmp.Path() + "/program";
        environment.syncToDisk = false;
        return kstConfig::Settings(environment);
    }

    ClientFixture fixture;
};

TEST_F(HostOverAClient, ASkinAnotherProcessWritesIsSeenWithinAQuarterSecond)
{
    ClientKitHost kit(*fixture.client);
    auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    ClientMainHost host(*fixture.client, kit, [] { return true; }, [&] { return now; });
    EXPECT_EQ(host.InterfaceSkinID(), "0");
    for (const char *skin : {"KVX001", "kvx001", "0"}) {
        SCOPED_TRACE(skin);
        Other().SetInterfaceSkinID(skin);
        now += std::chrono::milliseconds(250);
        EXPECT_EQ(host.InterfaceSkinID(), skin);
    }
    // The program's own writes too; within the quarter second the kept value answers.
    fixture.client->Settings().SetInterfaceSkinID("OPLA001");
    EXPECT_EQ(host.InterfaceSkinID(), "0");
    now += std::chrono::milliseconds(250);
    EXPECT_EQ(host.InterfaceSkinID(), "OPLA001");
}

TEST_F(HostOverAClient, TheConnectionAnswerIsKeptASecond)
{
    ClientKitHost kit(*fixture.client);
    auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    bool online = true;
    int asked = 0;
    ClientMainHost host(
        *fixture.client, kit,
        [&] {
            ++asked;
            return online;
        },
        [&] { return now; });
    EXPECT_TRUE(host.IsConnectionOnline());
    online = false;
    now += std::chrono::milliseconds(999);
    EXPECT_TRUE(host.IsConnectionOnline());
    EXPECT_EQ(asked, 1);
    now += std::chrono::milliseconds(1);
    EXPECT_FALSE(host.IsConnectionOnline());
    EXPECT_EQ(asked, 2);
}

} // namespace
} // namespace Kestrune::test
