// A window manager of a test's own on a real X display: it takes the requests to map the top-level
// windows and maps each one a while after its request, or never, as a window manager that is
// starting (or hung) does. Only one client of a display may take that part at a time. It runs in a
// process of its own, so that the test's process has no other thread when it forks.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>

namespace installer::test {

class SlowWindowManager {
public:
    // On the display of $DISPLAY, from now until it goes: each window mapped `delay` after its map
    // request; none ever without a delay. Its windows' other requests (their size, their place) are
    // done at once.
    explicit SlowWindowManager(std::optional<std::chrono::milliseconds> delay);
    // The part is the display's again when it has gone.
    ~SlowWindowManager();
    SlowWindowManager(const SlowWindowManager &) = delete;
    SlowWindowManager &operator=(const SlowWindowManager &) = delete;

    // Whether it took the window manager's part of the display.
    bool Managing() const { return m_managing; }

private:
    pid_t m_pid = -1;
    bool m_managing = false;
};

} // namespace installer::test
