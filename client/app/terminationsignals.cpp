/*
 * Turns signals into a call on the Qt thread: StopSignals gets a nonblocking socket pair's write
 * end, a QSocketNotifier watches the read end, and its handler drains the bytes and calls
 * onSignal.
 */
#include "terminationsignals.h"

#include "shell/stopsignals.h"

#include <QSocketNotifier>

#include <array>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

namespace Kestrune::app {

class TerminationSignals::Private {
public:
    std::array<int, 2> socket{-1, -1};
    std::unique_ptr<QSocketNotifier> notifier;
    std::optional<shell::StopSignals> stopSignals;
};

TerminationSignals::TerminationSignals(std::function<void()> onSignal) : d(std::make_unique<Private>())
{
    // If socketpair fails, nothing is watched or installed, and onSignal is never called.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, d->socket.data()) != 0)
        return;
    d->notifier = std::make_unique<QSocketNotifier>(d->socket[0], QSocketNotifier::Read);
    QObject::connect(d->notifier.get(), &QSocketNotifier::activated, d->notifier.get(),
                     [this, onSignal = std::move(onSignal)] {
                         char bytes[16];
                         // Draining every byte lets several signals give one call; the nonblocking
                         // read fails once empty, ending the loop.
                         while (::read(d->socket[0], bytes, sizeof bytes) > 0) {
                         }
                         if (onSignal)
                             onSignal();
                     });
    d->stopSignals.emplace(d->socket[1]);
}

TerminationSignals::~TerminationSignals()
{
    // Signals go first, so no handler writes to an end that is about to close.
    d->stopSignals.reset();
    d->notifier.reset();
    for (const int end : d->socket)
        if (end >= 0)
            ::close(end);
}

} // namespace Kestrune::app
