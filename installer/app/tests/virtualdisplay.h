// A virtual X server of a test's own (Xvfb) and what the tests look for on it: the real program's
// windows and the process behind each.
#pragma once

// gtest first in the test, then this: Xlib's macros (None, Status) would break gtest.
#include "testsupport/program.h"
#include "testsupport/scopedenv.h"
#include "testsupport/virtualdisplay.h"

#include "x11windows_p.h"
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace installer::test {

using Clock = std::chrono::steady_clock;
// Safety nets only: the machine may be busy with other builds and tests.
inline constexpr auto kLimit = std::chrono::seconds(60);

using testsupport::VirtualDisplay;

// While it lives, the programs the test starts show on the display, as on a user's: SDL picks its
// own video driver (no Wayland), and sound goes nowhere.
struct ProgramsOn {
    explicit ProgramsOn(const VirtualDisplay &display) : displayEnv("DISPLAY", display.Name()) {}
    testsupport::ScopedEnv dataEnv{"XDG_DATA_HOME", nullptr};
    testsupport::ScopedEnv videoEnv{"SDL_VIDEODRIVER", nullptr};
    testsupport::ScopedEnv audioEnv{"SDL_AUDIODRIVER", "dummy"};
    testsupport::ScopedEnv waylandEnv{"WAYLAND_DISPLAY", nullptr};
    testsupport::ScopedEnv displayEnv;
};

// The test's own connection to the display, closed before the display ends.
using Connection = std::unique_ptr<Display, int (*)(Display *)>;

// The viewable top-level window titled `title` (a dialog when asked), once there is one; 0 when
// none came within the time.
inline Window WaitForWindow(Display *display, const std::string &title, bool dialog)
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

// The process that made the window, as it says itself; 0 when it does not say.
inline pid_t WindowProcess(Display *display, Window window)
{
    const x11::IgnoredErrors ignored(display);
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

// The process of the viewable top-level window titled `title`, once there is one that says it; 0
// when none came within the time. SDL makes a window again when its renderer needs another kind:
// the first one found may be gone before it is asked.
inline pid_t WaitForWindowProcess(Display *display, const std::string &title)
{
    for (const auto end = Clock::now() + kLimit; Clock::now() < end;) {
        if (const Window window = WaitForWindow(display, title, false)) {
            if (const pid_t pid = WindowProcess(display, window))
                return pid;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

} // namespace installer::test
