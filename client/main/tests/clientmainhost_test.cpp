// The main window's host over a real client, under the hover tick: what the tick reads (the skin,
// the connection) is current at every tick, whoever changed it, with no time passing in between.
#include "services/testsupport/fakes.h"

#include "main/clientmainhost.h"
#include "main/mainshell.h"
#include "main/testsupport/fakeview.h"
#include "services/basconnect.h"
#include "services/clientkithost.h"

#include "kstConfig/settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace Kestrune::test {
namespace {

class HostOverAClient : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fixture.MakeObjects());
        kit = std::make_unique<ClientKitHost>(*fixture.client);
        // As the program makes it: the connection module over the desktop's reachability.
        host = std::make_unique<ClientMainHost>(*fixture.client, *kit,
                                                [this] { return IsConnectionOnline(*fixture.client); });
        shell = std::make_unique<MainShell>(host->Hosts(), view);
    }
    void TearDown() override
    {
        shell.reset();
        host.reset();
    }

    // Another process's settings: the same registry folder, an object of its own.
    kstConfig::Settings Other()
    {
        kstConfig::SettingsEnvironment environment;
        environment.registryFolder = fixture.tmp.Path() + "/registry";
        environment.programFolder = fixture.tmp.Path() + "/program";
        environment.syncToDisk = false;
        return kstConfig::Settings(environment);
    }
    bool PanelAfterTick()
    {
        shell->tmrMain_Timer();
        return view.IsVisible("brwBrand");
    }

    ClientFixture fixture;
    std::unique_ptr<ClientKitHost> kit;
    std::unique_ptr<ClientMainHost> host;
    FakeView view;
    std::unique_ptr<MainShell> shell;
};

// Each row starts from a tick that showed the partner's panel (the partner skin, connected), makes
// one change between two ticks, and the very next tick shows it.
TEST_F(HostOverAClient, TheNextTickShowsEveryChange)
{
    struct Case {
        const char *change;
        std::function<void()> make;
        bool panel;
    };
    const Case cases[] = {
        {"the connection drops", [this] { fixture.desktop.reachable = false; }, false},
        {"the system cannot tell", [this] { fixture.desktop.reachable = std::nullopt; }, true},
        {"another process writes another skin", [this] { Other().SetInterfaceSkinID("0"); },
         false},
        {"another process writes the skin in other letters",
         [this] { Other().SetInterfaceSkinID("kvx001"); }, true},
        // The settings' file keeps its size: only its other marks tell the change.
        {"another process writes a skin of the same length",
         [this] { Other().SetInterfaceSkinID("ABC001"); }, false},
        {"the program writes another skin",
         [this] { fixture.client->Settings().SetInterfaceSkinID("OPLA001"); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.change);
        fixture.desktop.reachable = true;
        fixture.client->Settings().SetInterfaceSkinID("KVX001");
        ASSERT_TRUE(PanelAfterTick());
        c.make();
        EXPECT_EQ(PanelAfterTick(), c.panel);
    }
    // And back: the connection returns, seen at the next tick too.
    fixture.client->Settings().SetInterfaceSkinID("KVX001");
    fixture.desktop.reachable = false;
    EXPECT_FALSE(PanelAfterTick());
    fixture.desktop.reachable = true;
    EXPECT_TRUE(PanelAfterTick());
}

} // namespace
} // namespace Kestrune::test
