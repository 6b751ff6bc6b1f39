#include "loop/loop.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using namespace std::chrono_literals;

namespace {

// A clock that moves only when the loop waits for it.
struct FakeClock {
    loop::Clock::time_point now{};
    loop::PlainLoop MakeLoop()
    {
        return loop::PlainLoop([this] { return now; }, [this](loop::Clock::time_point t) { now = t; });
    }
};

} // namespace

TEST(PlainLoop, TimerFiresOnceAndOnlyWhenDue)
{
    FakeClock clock;
    auto l = clock.MakeLoop();
    int ticks = 0;
    loop::OneShotTimer timer(50ms, [&] { ++ticks; }, l);

    l.ProcessPending();
    EXPECT_EQ(ticks, 0) << "a 50 ms timer must not fire at once";
    clock.now += 49ms;
    l.ProcessPending();
    EXPECT_EQ(ticks, 0);
    clock.now += 1ms;
    l.ProcessPending();
    l.ProcessPending();
    EXPECT_EQ(ticks, 1);
    EXPECT_FALSE(timer.Armed());
}

TEST(PlainLoop, ReleasedTimerNeverFires)
{
    FakeClock clock;
    auto l = clock.MakeLoop();
    int ticks = 0;
    {
        loop::OneShotTimer timer(50ms, [&] { ++ticks; }, l);
    }
    l.RunUntilIdle();
    EXPECT_EQ(ticks, 0);
    EXPECT_TRUE(l.Idle());
}

TEST(PlainLoop, TickMayPumpTheLoopAndArmAnotherTimer)
{
    // A job on the timer road runs inside its tick, yields by pumping the loop, and its final event
    // may start the next job's timer.
    FakeClock clock;
    auto l = clock.MakeLoop();
    std::string trace;
    std::unique_ptr<loop::OneShotTimer> second;
    std::unique_ptr<loop::OneShotTimer> first = std::make_unique<loop::OneShotTimer>(50ms, [&] {
        trace += "first-begin;";
        l.Post([&] { trace += "posted;"; });
        l.ProcessPending(); // the yield inside the job
        second = std::make_unique<loop::OneShotTimer>(50ms, [&] { trace += "second;"; }, l);
        trace += "first-end;";
        first.reset(); // the tick lets go of its own timer
    }, l);

    l.RunUntilIdle();
    EXPECT_EQ(trace, "first-begin;posted;first-end;second;");
    EXPECT_EQ(clock.now, loop::Clock::time_point{} + 100ms);
}

TEST(PlainLoop, NestedPassRunsEachTimerOnceAndHonoursStops)
{
    // Three timers due together: the first pumps the loop from its tick, the second runs in that
    // nested pass and stops the third, so the outer pass must neither run the second again nor the
    // third at all.
    FakeClock clock;
    auto l = clock.MakeLoop();
    std::string trace;
    std::unique_ptr<loop::OneShotTimer> third;
    loop::OneShotTimer first(10ms, [&] {
        trace += "first-begin;";
        l.ProcessPending();
        trace += "first-end;";
    }, l);
    loop::OneShotTimer second(10ms, [&] {
        trace += "second;";
        third->Stop();
    }, l);
    third = std::make_unique<loop::OneShotTimer>(10ms, [&] { trace += "third;"; }, l);
    clock.now += 10ms;
    l.ProcessPending();
    EXPECT_EQ(trace, "first-begin;second;first-end;");
    EXPECT_FALSE(third->Armed());
    EXPECT_TRUE(l.Idle());
}

// A tick that re-armed itself with no delay ran again and again inside one pass while the clock
// stood still, so ProcessPending never returned.
TEST(PlainLoop, TimerArmedDuringAPassWaitsForTheNextPass)
{
    FakeClock clock;
    auto l = clock.MakeLoop();
    int ticks = 0;
    std::unique_ptr<loop::OneShotTimer> timer;
    std::function<void()> tick = [&] {
        if (++ticks < 100) // bounded, so the fault shows as a count instead of a hang
            timer = std::make_unique<loop::OneShotTimer>(0ms, tick, l);
    };
    timer = std::make_unique<loop::OneShotTimer>(0ms, tick, l);
    l.ProcessPending();
    EXPECT_EQ(ticks, 1);
    l.ProcessPending();
    EXPECT_EQ(ticks, 2);
    timer.reset();
    EXPECT_TRUE(l.Idle());
}

// A job yields millions of times, nearly always with nothing waiting: a pass with no timer armed
// reads no clock (posted work still runs); with one armed, each pass reads it once.
TEST(PlainLoop, APassWithNoTimerArmedReadsNoClock)
{
    int reads = 0;
    loop::Clock::time_point now{};
    loop::PlainLoop l([&] { ++reads; return now; }, [&](loop::Clock::time_point t) { now = t; });
    int posted = 0;
    l.Post([&] { ++posted; });
    for (int i = 0; i < 3; ++i)
        l.ProcessPending();
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(reads, 0);

    int ticks = 0;
    loop::OneShotTimer timer(50ms, [&] { ++ticks; }, l);
    reads = 0;
    l.ProcessPending();
    now += 50ms;
    l.ProcessPending();
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(reads, 2);
    l.ProcessPending();
    EXPECT_EQ(reads, 2);
}

TEST(PlainLoop, TimersFireInOrderOfDueTime)
{
    FakeClock clock;
    auto l = clock.MakeLoop();
    std::string order;
    loop::OneShotTimer late(30ms, [&] { order += "late;"; }, l);
    loop::OneShotTimer early(10ms, [&] { order += "early;"; }, l);
    clock.now += 40ms;
    l.ProcessPending();
    EXPECT_EQ(order, "early;late;");
}

TEST(PlainLoop, RealClockWaitsForTheTimer)
{
    loop::PlainLoop l;
    bool fired = false;
    const auto start = loop::Clock::now();
    loop::OneShotTimer timer(20ms, [&] { fired = true; }, l);
    EXPECT_TRUE(l.RunUntil([&] { return fired; }));
    EXPECT_GE(loop::Clock::now() - start, 20ms);
}

TEST(Loop, ThreadLoopIsReplaceable)
{
    loop::PlainLoop mine;
    loop::Install(&mine);
    EXPECT_EQ(&loop::Current(), &mine);
    loop::Install(nullptr);
    EXPECT_NE(&loop::Current(), &mine);
}
