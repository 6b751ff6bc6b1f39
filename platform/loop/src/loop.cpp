#include "loop/loop.h"

#include <thread>

namespace loop {

namespace {
thread_local MessageLoop *t_installed = nullptr;
}

MessageLoop &Current()
{
    if (t_installed)
        return *t_installed;
    thread_local PlainLoop plain;
    return plain;
}

void Install(MessageLoop *loop) { t_installed = loop; }

OneShotTimer::OneShotTimer(std::chrono::milliseconds delay, std::function<void()> tick, MessageLoop &loop)
    : m_loop(loop), m_armed(std::make_shared<bool>(true))
{
    // The flag is shared with the tick so that Armed() turns false even when the owner lets go of
    // the timer from inside its own tick.
    m_id = m_loop.StartTimer(delay, [armed = m_armed, tick = std::move(tick)] {
        *armed = false;
        tick();
    });
}

OneShotTimer::~OneShotTimer() { Stop(); }

void OneShotTimer::Stop()
{
    if (*m_armed) {
        *m_armed = false;
        m_loop.StopTimer(m_id);
    }
}

PlainLoop::PlainLoop(Now now, WaitUntil waitUntil)
    : m_now(now ? std::move(now) : Now(Clock::now)),
      m_waitUntil(waitUntil ? std::move(waitUntil)
                            : WaitUntil([](Clock::time_point t) { std::this_thread::sleep_until(t); }))
{
}

PlainLoop::~PlainLoop() = default;

void PlainLoop::ProcessPending()
{
    // Only the work posted before this pass runs now; work posted meanwhile waits for the next pass,
    // so a task that posts itself cannot keep the caller here forever.
    for (auto n = m_posted.size(); n > 0 && !m_posted.empty(); --n) {
        auto work = std::move(m_posted.front());
        m_posted.pop_front();
        work();
    }
    // Most passes (a job's yields) find no timer: they read no clock.
    if (m_timers.empty())
        return;
    const auto now = m_now();
    // Likewise only timers armed before this pass: a tick that re-arms itself with no delay would
    // otherwise run for ever whenever the clock stands still (a fake clock, a coarse one).
    const TimerId armedBefore = m_nextId;
    // One timer at a time, taken out before it runs: a tick may pump the loop again or arm and stop
    // other timers.
    for (;;) {
        auto due = m_timers.end();
        for (auto it = m_timers.begin(); it != m_timers.end() && it->first < armedBefore; ++it) {
            if (it->second.due <= now && (due == m_timers.end() || it->second.due < due->second.due))
                due = it;
        }
        if (due == m_timers.end())
            break;
        auto tick = std::move(due->second.tick);
        m_timers.erase(due);
        tick();
    }
}

TimerId PlainLoop::StartTimer(std::chrono::milliseconds delay, std::function<void()> tick)
{
    const TimerId id = m_nextId++;
    m_timers.emplace(id, Armed{m_now() + delay, std::move(tick)});
    return id;
}

void PlainLoop::StopTimer(TimerId id) { m_timers.erase(id); }

void PlainLoop::Post(std::function<void()> work) { m_posted.push_back(std::move(work)); }

std::optional<Clock::time_point> PlainLoop::NextDue() const
{
    std::optional<Clock::time_point> next;
    for (const auto &[id, timer] : m_timers) {
        if (!next || timer.due < *next)
            next = timer.due;
    }
    return next;
}

bool PlainLoop::RunUntil(const std::function<bool()> &done)
{
    while (!done() && !Idle()) {
        if (m_posted.empty()) {
            if (auto next = NextDue(); next && *next > m_now())
                m_waitUntil(*next);
        }
        ProcessPending();
    }
    return done();
}

} // namespace loop
