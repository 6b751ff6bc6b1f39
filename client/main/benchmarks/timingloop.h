// The thread's message loop for the benchmarks, noting every turn (each pass over pending work, the
// jobs' yields included): the longest stretch between two turns, with what the window showed when
// it began and when it ended, and how many stretches passed a bound.
#pragma once

#include "loop/loop.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include <time.h>

namespace Kestrune::bench {

using Clock = std::chrono::steady_clock;

class TimingLoop final : public loop::MessageLoop {
public:
    // A job yields millions of times, and the client's loop then reads only a coarse clock (see
    // kit::QtLoop): so does this one. A turn within the same tick of that clock as the last one
    // timed is counted but not timed, which makes a stretch come out at most one tick (a few ms)
    // longer than it was, and one that has nothing to run costs no more.
    void ProcessPending() override
    {
        ++turns;
        timespec coarse{};
        clock_gettime(CLOCK_MONOTONIC_COARSE, &coarse);
        if (coarse.tv_nsec == coarseAtLast.tv_nsec && coarse.tv_sec == coarseAtLast.tv_sec && posted == 0)
            return;
        coarseAtLast = coarse;
        const auto now = Mark();
        if (posted == 0)
            if (const auto next = inner.NextDue(); !next || *next > now)
                return;
        inner.ProcessPending();
        Mark();
    }
    loop::TimerId StartTimer(std::chrono::milliseconds delay, std::function<void()> tick) override
    {
        return inner.StartTimer(delay, std::move(tick));
    }
    void StopTimer(loop::TimerId id) override { inner.StopTimer(id); }
    void Post(std::function<void()> work) override
    {
        ++posted;
        inner.Post([this, work = std::move(work)] {
            --posted;
            work();
        });
    }

    Clock::time_point Mark()
    {
        const auto now = Clock::now();
        const auto stretch = now - last;
        if (stretch > longest) {
            longest = stretch;
            longestFrom = shownAtLast;
            longestTo = where ? where() : std::string();
        }
        if (stretch > bound) {
            ++overBound;
            const std::string to = where ? where() : std::string();
            overBoundList += (overBoundList.empty() ? "" : "; ") +
                             std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(stretch).count()) +
                             " ms from \"" + shownAtLast + "\" to \"" + to + "\"";
        }
        last = now;
        if (const uint64_t version = whereVersion ? whereVersion() : shownVersion + 1; version != shownVersion) {
            shownAtLast = where ? where() : std::string();
            shownVersion = version;
        }
        if (onTurn)
            onTurn();
        return now;
    }
    // Waiting for a timer is idle time, not time the window was held up.
    void WaitForNext()
    {
        const auto due = inner.NextDue();
        if (due && *due > Clock::now())
            std::this_thread::sleep_until(std::min(*due, Clock::now() + std::chrono::milliseconds(1)));
        last = Clock::now();
    }
    void Reset()
    {
        shownVersion = whereVersion ? whereVersion() - 1 : 0;
        coarseAtLast = {};
        longest = {};
        longestFrom.clear();
        longestTo.clear();
        overBound = 0;
        overBoundList.clear();
        last = Clock::now();
        turns = 0;
    }

    loop::PlainLoop inner;
    long posted = 0; // work posted and not run yet
    timespec coarseAtLast{}; // the coarse clock at the last turn timed
    Clock::time_point last = Clock::now();
    Clock::duration longest{};
    Clock::duration bound = std::chrono::milliseconds(100);
    long overBound = 0;
    // Each stretch over the bound: its length, the status at its start and at its end.
    std::string overBoundList;
    long turns = 0;
    // What the window shows now; read at every turn, or only at the turns where `whereVersion`
    // (a number that changes with what is shown) has changed, when it is set.
    std::function<std::string()> where;
    std::function<uint64_t()> whereVersion;
    // Called at every turn, also the turns a job gives inside its own run; `last` is the turn's time.
    std::function<void()> onTurn;
    std::string shownAtLast;
    uint64_t shownVersion = 0;
    std::string longestFrom;
    std::string longestTo;
};

} // namespace Kestrune::bench
