// The installer's start on a display that nobody else uses (a freshly started X server): an X
// server resets itself when its last client leaves and refuses the connections made meanwhile, so
// the installer keeps a connection of its own open from the first start's look at the display to
// the copy's window. A look that let go of the display just before the window took it again left
// the copy without a window ("Could not create window") about one start in five on a busy machine.
// The server here does not reset (-noreset), so that the test sees the installer's connections in
// the server's own order every time, not the race itself.

// gtest first: Xlib's macros (None, Status) would break it.
#include <gtest/gtest.h>

#include "installer/testsupport/userwithdisk.h"
#include "testsupport/tempdir.h"
#include "virtualdisplay.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace installer {
namespace {

namespace fs = std::filesystem;
using namespace test;

// What the server's audit trail says of its clients, in its order.
struct ClientEvent {
    bool connected; // else disconnected
    int client;
    pid_t pid; // of a connection; 0 for a disconnection
};

std::vector<ClientEvent> ReadAuditTrail(const fs::path &log)
{
    std::vector<ClientEvent> events;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
        const size_t client = line.find(": client ");
        if (client == std::string::npos)
            continue;
        std::istringstream words(line.substr(client + 9));
        ClientEvent event{};
        std::string what;
        words >> event.client >> what;
        event.connected = what == "connected";
        if (!event.connected && what != "disconnected")
            continue;
        if (const size_t pid = line.find("pid="); event.connected && pid != std::string::npos)
            event.pid = static_cast<pid_t>(std::atol(line.c_str() + pid + 4));
        events.push_back(event);
    }
    return events;
}

TEST(DisplayStart, TheInstallerKeepsTheDisplayFromItsFirstLookToItsWindow)
{
    if (std::system("command -v Xvfb > /dev/null") != 0)
        GTEST_SKIP() << "Xvfb is needed";
    const test::UserWithDisk user("display-start", KESTRUNE_SAMPLE_DISK);
    const fs::path audit = user.base / "audit.txt";
    VirtualDisplay display({"-audit", "4", "-noreset"}, audit);
    ASSERT_FALSE(display.Name().empty()) << "the virtual X server did not start";
    const ProgramsOn on(display);

    const fs::path errors = user.base / "errors.txt";
    const pid_t first = testsupport::StartProgram({(user.disk / "installer").string()}, errors);
    ASSERT_EQ(testsupport::WaitForExit(first, kLimit), 0) << testsupport::TempDir::ReadFile(errors);
    pid_t copy = 0;
    {
        const Connection connection(XOpenDisplay(display.Name().c_str()), XCloseDisplay);
        ASSERT_TRUE(connection);
        copy = WaitForWindowProcess(connection.get(), "Tesselund Installation");
        ASSERT_GT(copy, 0) << "no window of the copy: " << testsupport::TempDir::ReadFile(errors);
    }

    // From the first start's first connection on, some connection of the installer's is open at
    // every step, up to the window (the copy keeps its own open while it runs).
    std::map<int, pid_t> open;
    size_t installers = 0;
    bool began = false;
    std::set<pid_t> seen;
    for (const ClientEvent &event : ReadAuditTrail(audit)) {
        const bool ours = event.connected ? (event.pid == first || event.pid == copy) : open.count(event.client) != 0;
        if (!ours)
            continue;
        if (event.connected) {
            open[event.client] = event.pid;
            seen.insert(event.pid);
            ++installers;
            began = true;
        } else {
            open.erase(event.client);
            --installers;
            EXPECT_TRUE(installers > 0 || !began) << "the display was left with no connection of the installer's";
        }
    }
    EXPECT_EQ(seen, (std::set<pid_t>{first, copy})) << "both the first start and the copy look at the display";

    ::kill(copy, SIGTERM);
    (void)testsupport::WaitForExit(copy, kLimit);
}

} // namespace
} // namespace installer
