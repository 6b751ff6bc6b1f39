// SIGTERM (a desktop session's end, `kill`) and SIGINT (Ctrl+C) turned into a call on the
// program's thread: the handler only writes a byte to a socket that the message loop watches, so
// the call runs between events, whichever loop turns (the main one or a modal box's).
#pragma once

#include <functional>
#include <memory>

namespace Kestrune::app {

class TerminationSignals {
public:
    // Needs the QApplication; one object at a time. The signals' former handlers come back when
    // it goes.
    explicit TerminationSignals(std::function<void()> onSignal);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals &) = delete;
    TerminationSignals &operator=(const TerminationSignals &) = delete;

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace Kestrune::app
