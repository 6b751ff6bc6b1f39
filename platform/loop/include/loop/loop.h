// The message loop of a thread: posted work and one-shot timers, run by whoever pumps the loop.
//
// Long jobs yield by calling ProcessPending() between steps; work that must start later (a job on
// the timer road) arms a OneShotTimer, which the loop delivers from a later ProcessPending() or
// Run. Every object of a thread uses the thread's loop (Current()); a program with its own event
// loop (Qt) installs an adapter with Install(). Nothing here is shared between threads.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <deque>

namespace loop {

using Clock = std::chrono::steady_clock;
using TimerId = uint64_t;

class MessageLoop {
public:
    virtual ~MessageLoop() = default;

    // Runs the work that is due now (posted work, timers whose time has come) and returns; never
    // waits. May be called again from inside the work it runs.
    virtual void ProcessPending() = 0;

    // Arms a one-shot timer: `tick` runs once, from the loop, no sooner than `delay` from now.
    virtual TimerId StartTimer(std::chrono::milliseconds delay, std::function<void()> tick) = 0;
    // Disarms a timer that has not fired; unknown or fired identifiers are ignored.
    virtual void StopTimer(TimerId id) = 0;

    virtual void Post(std::function<void()> work) = 0;
};

// The loop of the calling thread: the installed one, else a plain loop that the thread owns.
MessageLoop &Current();
// Makes `loop` the calling thread's loop (nullptr goes back to the thread's plain loop). The caller
// keeps it alive while installed.
void Install(MessageLoop *loop);
inline void ProcessPending() { Current().ProcessPending(); }

// A one-shot timer that is disarmed when its owner lets go of it.
class OneShotTimer {
public:
    OneShotTimer(std::chrono::milliseconds delay, std::function<void()> tick, MessageLoop &loop = Current());
    ~OneShotTimer();
    OneShotTimer(const OneShotTimer &) = delete;
    OneShotTimer &operator=(const OneShotTimer &) = delete;

    // True until the tick has started (or the timer was stopped).
    bool Armed() const { return *m_armed; }
    void Stop();

private:
    MessageLoop &m_loop;
    TimerId m_id;
    std::shared_ptr<bool> m_armed;
};

// The loop for tests and command-line programs. Time comes in through `now` and `waitUntil`, so
// tests can drive it with a fake clock instead of sleeping.
class PlainLoop : public MessageLoop {
public:
    using Now = std::function<Clock::time_point()>;
    using WaitUntil = std::function<void(Clock::time_point)>;

    explicit PlainLoop(Now now = {}, WaitUntil waitUntil = {});
    ~PlainLoop() override;

    void ProcessPending() override;
    TimerId StartTimer(std::chrono::milliseconds delay, std::function<void()> tick) override;
    void StopTimer(TimerId id) override;
    void Post(std::function<void()> work) override;

    // Pumps the loop, waiting for armed timers, until `done` holds or nothing is left to run.
    // Returns `done()` at the end.
    bool RunUntil(const std::function<bool()> &done);
    void RunUntilIdle() { RunUntil([] { return false; }); }

    bool Idle() const { return m_timers.empty() && m_posted.empty(); }
    std::optional<Clock::time_point> NextDue() const;

private:
    struct Armed {
        Clock::time_point due;
        std::function<void()> tick;
    };
    Now m_now;
    WaitUntil m_waitUntil;
    TimerId m_nextId = 1;
    std::map<TimerId, Armed> m_timers;
    std::deque<std::function<void()>> m_posted;
};

} // namespace loop
