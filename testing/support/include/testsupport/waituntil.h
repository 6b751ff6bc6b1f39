// Waits for what another process or thread does (a file written, a port that accepts) by looking
// again and again, for as long as a machine busy with other work may take; no test waits a fixed
// time in its place.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace testsupport {

// What a test waits for comes well within this, however busy the machine. The sanitizers' builds
// run the same work several times slower (unoptimised, every access checked), and a busy machine
// slows them as much again: their waits are as much longer.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr std::chrono::seconds GenerousWait{300};
#else
inline constexpr std::chrono::seconds GenerousWait{60};
#endif

// True once `done` holds; false when it still does not after `limit`.
inline bool WaitUntil(const std::function<bool()> &done, std::chrono::milliseconds limit = GenerousWait)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace testsupport
