// The installer's copy ended by its session, as a user's session ends it: the real program started
// from a copy of the sample disk on a virtual X server of the test's own (Xvfb), clicked as a user
// clicks (xdotool), then the X server ended under it, or a signal sent to it. The copy ends at once,
// with 1 after its display and 0 after a signal, its private folder gone and the lock free; an
// installation under way stays as a kill leaves it: its files and the unfinished run of its record,
// for the next start to take back.

// gtest first: Xlib's macros (None, Status) would break it.
#include <gtest/gtest.h>

#include "installer/testsupport/userwithdisk.h"
#include "setup/record.h"
#include "setup/startup.h"
#include "testsupport/program.h"
#include "testsupport/scopedenv.h"
#include "testsupport/tempdir.h"

#include "x11windows_p.h"
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace installer {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
// Safety nets only: the machine may be busy with other builds and tests.
constexpr auto kLimit = std::chrono::seconds(60);

using testsupport::StartProgram;
using testsupport::WaitForExit;

// A virtual X server of the test's own, on a display number it picks itself; ended by End, or when
// the object goes.
class VirtualDisplay {
public:
    VirtualDisplay()
    {
        int ready[2] = {-1, -1};
        if (::pipe(ready) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(ready[1], 3);
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, STDERR_FILENO);
            ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp", nullptr);
            ::_exit(127);
        }
        ::close(ready[1]);
        // The number comes once the server takes connections.
        std::string number;
        for (char c = 0; ::read(ready[0], &c, 1) == 1 && c != '\n';)
            number += c;
        ::close(ready[0]);
        if (!number.empty())
            m_name = ":" + number;
    }
    ~VirtualDisplay() { End(); }
    VirtualDisplay(const VirtualDisplay &) = delete;
    VirtualDisplay &operator=(const VirtualDisplay &) = delete;

    const std::string &Name() const { return m_name; }
    void End()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGTERM);
        if (!WaitForExit(m_pid, kLimit)) {
            ::kill(m_pid, SIGKILL);
            (void)WaitForExit(m_pid, kLimit);
        }
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    std::string m_name;
};

// The test's own connection to the display, closed before the display ends.
using Connection = std::unique_ptr<Display, int (*)(Display *)>;

// The viewable top-level window titled `title` (a dialog when asked), once there is one; 0 when
// none came within the time.
Window WaitForWindow(Display *display, const std::string &title, bool dialog)
{
    for (const auto end = Clock::now() + kLimit; Clock::now() < end;) {
        const x11::IgnoredErrors ignored(display);
        for (const Window window : x11::TopLevelWindows(display)) {
            XWindowAttributes attributes{};
            if (x11::Title(display, window) == title && (!dialog || x11::IsDialog(display, window)) &&
                XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable)
                return window;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

// Once the screen shows the copy's first frame (the band around the stage): the copy takes the
// user's clicks from then on.
bool WaitForFirstFrame(Display *display)
{
    for (const auto end = Clock::now() + kLimit; Clock::now() < end;) {
        XImage *image = XGetImage(display, DefaultRootWindow(display), 2, 2, 1, 1, AllPlanes, ZPixmap);
        if (image != nullptr) {
            XColor colour{};
            colour.pixel = XGetPixel(image, 0, 0);
            XDestroyImage(image);
            XQueryColor(display, DefaultColormap(display, DefaultScreen(display)), &colour);
            if (colour.red >> 8 == 56 && colour.green >> 8 == 7 && colour.blue >> 8 == 7)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

pid_t WindowProcess(Display *display, Window window)
{
    int format = 0;
    unsigned long count = 0;
    const auto bytes = x11::Property(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL,
                                     format, count);
    if (bytes.size() < sizeof(long))
        return 0;
    long pid = 0;
    std::memcpy(&pid, bytes.data(), sizeof pid);
    return static_cast<pid_t>(pid);
}

// The processes the test has as children now (the copy's boxes come to it once the copy ends).
std::vector<pid_t> Children()
{
    std::vector<pid_t> pids;
    for (const auto &task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "children");
        for (pid_t pid = 0; in >> pid;)
            pids.push_back(pid);
    }
    return pids;
}

enum class Ending { Display, Terminate, Interrupt };

struct Case {
    const char *what;
    bool atDiskPrompt; // else on the language screen
    Ending how;
    int status;
};

TEST(SessionEnd, TheCopyEndsAtOnceWithItsFolderGoneAndTheInstallationAsAKillLeavesIt)
{
    if (std::system("command -v Xvfb > /dev/null && command -v xdotool > /dev/null") != 0)
        GTEST_SKIP() << "Xvfb and xdotool are needed";
    const Case cases[] = {
        {"the display ends on the language screen", false, Ending::Display, 1},
        {"SIGTERM on the language screen", false, Ending::Terminate, 0},
        {"SIGINT on the language screen", false, Ending::Interrupt, 0},
        {"the display ends while the worker asks for the next disk", true, Ending::Display, 1},
        {"SIGTERM while the worker asks for the next disk", true, Ending::Terminate, 0},
    };
    // The copy is the first start's child, which ends at once: the copy comes to the test.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    struct NoLongerReaper {
        ~NoLongerReaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
    } noLongerReaper;

    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const test::UserWithDisk user("session-end", KESTRUNE_SAMPLE_DISK);
        const fs::path &base = user.base;
        const fs::path &disk = user.disk;
        if (c.atDiskPrompt)
            fs::remove_all(disk / "Disk2"); // the second disk is not in the drive
        VirtualDisplay display;
        ASSERT_FALSE(display.Name().empty()) << "the virtual X server did not start";
        testsupport::ScopedEnv dataEnv("XDG_DATA_HOME", nullptr);
        testsupport::ScopedEnv videoEnv("SDL_VIDEODRIVER", nullptr);
        testsupport::ScopedEnv audioEnv("SDL_AUDIODRIVER", "dummy");
        testsupport::ScopedEnv waylandEnv("WAYLAND_DISPLAY", nullptr);
        testsupport::ScopedEnv displayEnv("DISPLAY", display.Name());
        // SDL drops a click that comes within 10 ms of the window's focus: a copy busy with its start
        // reads both at once, and the test's first click would be lost.
        testsupport::ScopedEnv clickEnv("SDL_MOUSE_FOCUS_CLICKTHROUGH", "1");

        const fs::path errors = base / "errors.txt";
        ASSERT_EQ(WaitForExit(StartProgram({(disk / "installer").string()}, errors), kLimit), 0);
        pid_t copy = 0;
        {
            const Connection connection(XOpenDisplay(display.Name().c_str()), XCloseDisplay);
            ASSERT_TRUE(connection);
            const Window window = WaitForWindow(connection.get(), "Tesselund Installation", false);
            ASSERT_NE(window, 0u) << "no window of the copy";
            {
                const x11::IgnoredErrors ignored(connection.get());
                copy = WindowProcess(connection.get(), window);
            }
            ASSERT_GT(copy, 0);
            if (c.atDiskPrompt) {
                ASSERT_TRUE(WaitForFirstFrame(connection.get()));
                // English, install, accept the licence, install: the worker extracts the first
                // disk's packages, then asks for the second disk.
                const Screen *screen = DefaultScreenOfDisplay(connection.get());
                const int x = (WidthOfScreen(screen) - 550) / 2;
                const int y = (HeightOfScreen(screen) - 440) / 2;
                for (const auto &[stageX, stageY] : {std::pair{20, 318}, {60, 318}, {200, 345}, {140, 348}}) {
                    const std::string click = "xdotool mousemove " + std::to_string(x + stageX) + " " +
                                              std::to_string(y + stageY) + " click 1";
                    ASSERT_EQ(std::system(click.c_str()), 0);
                }
                ASSERT_NE(WaitForWindow(connection.get(), "Tesselund Setup", true), 0u) << "no disk prompt";
            }
        }

        switch (c.how) {
        case Ending::Display:
            display.End();
            break;
        case Ending::Terminate:
            ASSERT_EQ(::kill(copy, SIGTERM), 0);
            break;
        case Ending::Interrupt:
            ASSERT_EQ(::kill(copy, SIGINT), 0);
            break;
        }
        const std::optional<int> status = WaitForExit(copy, kLimit);
        if (!status)
            ::kill(copy, SIGKILL);
        EXPECT_EQ(status, c.status) << testsupport::TempDir::ReadFile(errors);
        EXPECT_TRUE(fs::is_empty(base / "tmp")) << "the copy's private folder stays";
        InstanceLock lock(StartupPaths::FromEnvironment().lockFile);
        EXPECT_TRUE(lock.TryAcquire());
        lock.Release();

        if (c.atDiskPrompt) {
            const fs::path game = base / "home/Games/Tesselund";
            const std::optional<Record> record = ReadRecord(RecordFile(base / "registry", game.string()));
            ASSERT_TRUE(record.has_value());
            EXPECT_TRUE(record->HasUnfinished());
            size_t kept = 0;
            for (const RecordEntry &entry : record->Unfinished())
                kept += fs::exists(fs::path(entry.path).is_absolute() ? fs::path(entry.path) : game / entry.path);
            EXPECT_EQ(kept, record->Unfinished().size());
            EXPECT_GT(kept, 0u);
        }

        // The box the copy waited for goes with the display; whatever came to the test is reaped.
        display.End();
        for (const pid_t child : Children()) {
            if (!WaitForExit(child, kLimit)) {
                ::kill(child, SIGKILL);
                (void)WaitForExit(child, kLimit);
            }
        }
    }
}

} // namespace
} // namespace installer
