#include "app/sessionend.h"

#include "shell/stopsignals.h"

#include <X11/Xlib.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <optional>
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

// What Xlib's handler, a plain function, can reach: the object itself.
Ending *g_installed = nullptr;

constexpr std::string_view kDisplayGone = "installer: the display went away\n";

// Xlib calls it when the connection breaks, on whichever thread used the display, and ends the
// process itself should it return.
int OnDisplayLost(Display *)
{
    if (g_installed != nullptr)
        g_installed->End(1, kDisplayGone);
    ::_exit(1);
}

} // namespace

class SessionEnd::Private : public Ending {
public:
    std::array<int, 2> pipe{-1, -1};
    std::thread watcher;
    std::optional<shell::StopSignals> stopSignals;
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
    d->watcher = std::thread([this] { d->Watch(); });
    d->stopSignals.emplace(d->pipe[1], shell::StopSignals::HangUp::Stops);
}

void SessionEnd::EndForLostDisplay() const
{
    d->End(1, kDisplayGone);
}

SessionEnd::~SessionEnd()
{
    d->stopSignals.reset();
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
