#include "pacedloop.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <time.h>

namespace ksdownload {
namespace {

// The coarse clock costs a few nanoseconds, a fraction of a fine one; its steps (a few ms) are
// well inside a frame.
int64_t CoarseNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

} // namespace

PacedLoop::PacedLoop(std::chrono::nanoseconds frame) : m_frame(frame.count()) {}

std::chrono::nanoseconds PacedLoop::ScreenFrame()
{
    double hertz = 60;
    if (const QScreen *screen = QGuiApplication::primaryScreen(); screen && screen->refreshRate() >= 1)
        hertz = screen->refreshRate();
    // A screen that claims more than 240 Hz (or under 20) is held to those.
    hertz = std::clamp(hertz, 20.0, 240.0);
    return std::chrono::nanoseconds(static_cast<int64_t>(1e9 / hertz));
}

void PacedLoop::ProcessPending()
{
    const int64_t now = CoarseNow();
    if (now < m_next)
        return;
    m_next = now + m_frame;
    m_qt.ProcessPending();
}

loop::TimerId PacedLoop::StartTimer(std::chrono::milliseconds delay, std::function<void()> tick)
{
    return m_qt.StartTimer(delay, std::move(tick));
}

void PacedLoop::StopTimer(loop::TimerId id) { m_qt.StopTimer(id); }

void PacedLoop::Post(std::function<void()> work) { m_qt.Post(std::move(work)); }

} // namespace ksdownload
