#include "app/sessionend.h"

#include <X11/Xlib.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace installer {

namespace {

constexpr char kStop = 0; // what the object's own end writes to its pipe; a signal writes its number

struct Ending {
    std::function<void()> close;
    std::atomic<bool> ending{false};

    [[noreturn]] void End(int status, std::string_view said)
    {
        // Two ends at once (a signal as the display goes): the first one ends the process.
        if (ending.exchange(true)) {
            for (;;)
                ::pause();
        }
        if (!said.empty()) {
            [[maybe_unused]] const auto written = ::write(STDERR_FILENO, said.data(), said.size());
        }
        if (close)
            close();
        ::_exit(status);
    }
};

// What a signal handler and Xlib's handler, plain functions both, can reach: the write end of the
// object's pipe, and the object itself.
volatile std::sig_atomic_t g_writeEnd = -1;
Ending *g_installed = nullptr;

void OnSignal(int signal)
{
    const int saved = errno;
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const auto written = ::write(g_writeEnd, &byte, 1);
    errno = saved;
}

// Xlib calls it when the connection breaks, on whichever thread used the display, and ends the
// process itself should it return.
int OnDisplayLost(Display *)
{
    if (g_installed != nullptr)
        g_installed->End(1, "installer: the display went away\n");
    ::_exit(1);
}

} // namespace

class SessionEnd::Private : public Ending {
public:
    std::array<int, 2> pipe{-1, -1};
    std::thread watcher;
    struct sigaction formerTerm {};
    struct sigaction formerInt {};
    bool termInstalled = false;
    bool intInstalled = false;
    XIOErrorHandler formerDisplayHandler = nullptr;

    // The signals arrive here, off the handler, on a thread that nothing else holds up.
    void Watch()
    {
        for (;;) {
            pollfd readable{pipe[0], POLLIN, 0};
            if (::poll(&readable, 1, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            char byte = kStop;
            const ssize_t got = ::read(pipe[0], &byte, 1);
            if (got < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (got <= 0 || byte == kStop)
                return;
            End(0, {});
        }
    }
};

SessionEnd::SessionEnd(std::function<void()> close) : d(std::make_unique<Private>())
{
    d->close = std::move(close);
    g_installed = d.get();
    d->formerDisplayHandler = XSetIOErrorHandler(OnDisplayLost);
    if (::pipe2(d->pipe.data(), O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    g_writeEnd = d->pipe[1];
    d->watcher = std::thread([this] { d->Watch(); });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    d->termInstalled = ::sigaction(SIGTERM, &action, &d->formerTerm) == 0;
    d->intInstalled = ::sigaction(SIGINT, &action, &d->formerInt) == 0;
}

SessionEnd::~SessionEnd()
{
    if (d->termInstalled)
        ::sigaction(SIGTERM, &d->formerTerm, nullptr);
    if (d->intInstalled)
        ::sigaction(SIGINT, &d->formerInt, nullptr);
    g_writeEnd = -1;
    if (d->watcher.joinable()) {
        const char stop = kStop;
        while (::write(d->pipe[1], &stop, 1) < 0 && errno == EINTR) {
        }
        d->watcher.join();
    }
    for (const int end : d->pipe)
        if (end >= 0)
            ::close(end);
    XSetIOErrorHandler(d->formerDisplayHandler);
    g_installed = nullptr;
}

} // namespace installer
