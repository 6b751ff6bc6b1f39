#include "terminationsignals.h"

#include <QSocketNotifier>

#include <array>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace Kestrune::app {

namespace {

// The one thing a signal handler may reach: the write end of the object's socket.
volatile std::sig_atomic_t g_writeEnd = -1;

void OnSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_writeEnd, &byte, 1);
}

} // namespace

class TerminationSignals::Private {
public:
    std::array<int, 2> socket{-1, -1};
    std::unique_ptr<QSocketNotifier> notifier;
    struct sigaction formerTerm {};
    struct sigaction formerInt {};
    bool termInstalled = false;
    bool intInstalled = false;
};

TerminationSignals::TerminationSignals(std::function<void()> onSignal) : d(std::make_unique<Private>())
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, d->socket.data()) != 0)
        return;
    g_writeEnd = d->socket[1];
    d->notifier = std::make_unique<QSocketNotifier>(d->socket[0], QSocketNotifier::Read);
    QObject::connect(d->notifier.get(), &QSocketNotifier::activated, d->notifier.get(),
                     [this, onSignal = std::move(onSignal)] {
                         char bytes[16];
                         while (::read(d->socket[0], bytes, sizeof bytes) > 0) {
                         }
                         if (onSignal)
                             onSignal();
                     });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    d->termInstalled = ::sigaction(SIGTERM, &action, &d->formerTerm) == 0;
    d->intInstalled = ::sigaction(SIGINT, &action, &d->formerInt) == 0;
}

TerminationSignals::~TerminationSignals()
{
    if (d->termInstalled)
        ::sigaction(SIGTERM, &d->formerTerm, nullptr);
    if (d->intInstalled)
        ::sigaction(SIGINT, &d->formerInt, nullptr);
    g_writeEnd = -1;
    d->notifier.reset();
    for (const int end : d->socket)
        if (end >= 0)
            ::close(end);
}

} // namespace Kestrune::app
