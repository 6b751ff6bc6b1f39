// SIGTERM (a desktop session's end, `kill`), SIGINT (Ctrl+C) and, where asked, SIGHUP (the terminal
// it was started from closed) turned into a byte on a descriptor the program watches: the handler
// does nothing else, so the program acts on them outside it, on a thread of its choosing. The byte
// is the signal's number.
#pragma once

#include <array>
#include <csignal>

namespace shell {

class StopSignals {
public:
    enum class HangUp { Default, Stops };

    // One object at a time; `writeEnd` stays open while it lives. With HangUp::Stops, SIGHUP is
    // handed over too, unless the program was started with it ignored (nohup). The signals' former
    // handlers come back when it goes.
    explicit StopSignals(int writeEnd, HangUp hangUp = HangUp::Default);
    ~StopSignals();
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

private:
    struct Former {
        int signal = 0;
        struct sigaction action {};
        bool installed = false;
    };
    std::array<Former, 3> m_former{};
};

} // namespace shell
