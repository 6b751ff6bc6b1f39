/*
 * Runs a small window manager in a forked child for tests. The child claims substructure redirect
 * on the root, grants configure requests at once and, when a delay is given, maps each requested
 * window only once that delay has passed. The constructor learns through a pipe whether the child
 * got the redirect, so m_managing tells whether the manager is really in place. The destructor
 * kills and reaps the child, then waits until the server shows no client holding the redirect, so
 * a later manager can take it.
 */
#include "installer/testsupport/x11manager.h"

#include "testsupport/waituntil.h"

#include <X11/Xlib.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <memory>
#include <utility>
#include <vector>

namespace installer::test {

namespace {

using Clock = std::chrono::steady_clock;
using DisplayHandle = std::unique_ptr<Display, int (*)(Display *)>;

// The refusal of the part, where another client has it, is told by the root's mask; nothing else
// of it must end the manager.
int IgnoreError(Display *, XErrorEvent *) { return 0; }

// The server lets only one client select SubstructureRedirect on the root, so the combined mask
// shows whether any client manages.
bool SomeoneManages(Display *display)
{
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, DefaultRootWindow(display), &attributes) != 0 &&
           (attributes.all_event_masks & SubstructureRedirectMask) != 0;
}

// The manager's loop: maps the windows as they fall due, does every other request at once.
[[noreturn]] void Manage(Display *display, std::optional<std::chrono::milliseconds> delay)
{
    std::vector<std::pair<Window, Clock::time_point>> due;
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event{};
            XNextEvent(display, &event);
            if (event.type == MapRequest && delay) {
                due.emplace_back(event.xmaprequest.window, Clock::now() + *delay);
            } else if (event.type == ConfigureRequest) {
                const XConfigureRequestEvent &request = event.xconfigurerequest;
                XWindowChanges changes{request.x,           request.y,     request.width, request.height,
                                       request.border_width, request.above, request.detail};
                XConfigureWindow(display, request.window, static_cast<unsigned>(request.value_mask), &changes);
            }
        }
        const auto now = Clock::now();
        // Maps every window whose time has come and removes it from the list.
        std::erase_if(due, [&](const auto &entry) {
            if (entry.second > now)
                return false;
            XMapWindow(display, entry.first);
            return true;
        });
        XFlush(display);
        // Events already in Xlib's queue would not wake poll, which watches only the socket, so
        // they are handled first.
        if (XEventsQueued(display, QueuedAlready) > 0)
            continue;
        // Until the next request, or the next window due.
        int wait = -1;
        for (const auto &entry : due) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(entry.second - Clock::now()).count();
            // The wait is the least time left over all due windows, never below 0. With 120 and 40
            // ms left it is 40; with none due it stays -1, blocking until input.
            wait = static_cast<int>(std::max<int64_t>(wait < 0 ? left : std::min<int64_t>(wait, left), 0));
        }
        pollfd ready{ConnectionNumber(display), POLLIN, 0};
        // An interrupted poll just goes round again; any other failure ends the child.
        if (::poll(&ready, 1, wait) < 0 && errno != EINTR)
            ::_exit(1);
    }
}

} // namespace

SlowWindowManager::SlowWindowManager(std::optional<std::chrono::milliseconds> delay)
{
    int told[2] = {-1, -1};
    // Without the pipe no child is started.
    if (::pipe2(told, O_CLOEXEC) != 0)
        return;
    m_pid = ::fork();
    if (m_pid == 0) {
        ::close(told[0]);
        (void)::prctl(PR_SET_PDEATHSIG, SIGKILL);
        XSetErrorHandler(IgnoreError);
        Display *display = XOpenDisplay(nullptr);
        char managing = 0;
        if (display != nullptr) {
            XSelectInput(display, DefaultRootWindow(display), SubstructureRedirectMask);
            XSync(display, False);
            XWindowAttributes attributes{};
            // After XSync, the root's mask for this connection shows whether the redirect was
            // granted; the answer goes to the parent as one byte.
            managing = XGetWindowAttributes(display, DefaultRootWindow(display), &attributes) != 0 &&
                       (attributes.your_event_mask & SubstructureRedirectMask) != 0;
        }
        [[maybe_unused]] const auto written = ::write(told[1], &managing, 1);
        ::close(told[1]);
        // A child that could not manage exits at once.
        if (managing == 0)
            ::_exit(0);
        Manage(display, delay);
    }
    ::close(told[1]);
    char managing = 0;
    ssize_t got = 0;
    // Waits for the child's byte and retries on EINTR; a failed fork skips the read.
    while (m_pid > 0 && (got = ::read(told[0], &managing, 1)) < 0 && errno == EINTR) {
    }
    ::close(told[0]);
    // End of file or a failed read counts as not managing.
    m_managing = got == 1 && managing != 0;
}

SlowWindowManager::~SlowWindowManager()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGKILL);
    // Reaps the killed child, retrying on EINTR.
    while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    // The server lets the part go once it has read the end of the manager's connection.
    if (m_managing) {
        const DisplayHandle display(XOpenDisplay(nullptr), XCloseDisplay);
        if (display)
            (void)testsupport::WaitUntil([&] { return !SomeoneManages(display.get()); });
    }
}

} // namespace installer::test
