// SIGTERM (a desktop session's end, `kill`) and SIGINT (Ctrl+C) turned into a byte on a descriptor
// the program watches: the handler does nothing else, so the program acts on them outside it, on a
// thread of its choosing. The byte is the signal's number.
#pragma once

#include <csignal>

namespace shell {

class StopSignals {
public:
    // One object at a time; `writeEnd` stays open while it lives. The signals' former handlers come
    // back when it goes.
    explicit StopSignals(int writeEnd);
    ~StopSignals();
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

private:
    struct sigaction m_formerTerm {};
    struct sigaction m_formerInt {};
    bool m_termInstalled = false;
    bool m_intInstalled = false;
};

} // namespace shell
