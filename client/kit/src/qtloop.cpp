#include "kit/qtloop.h"

#include "kit/skin.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <time.h>

namespace kit {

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

QtLoop::QtLoop(std::chrono::nanoseconds frame) : m_frame(frame.count()) {}

std::chrono::nanoseconds QtLoop::ScreenFrame()
{
    double hertz = 60;
    if (const QScreen *screen = qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
        screen && screen->refreshRate() >= 1)
        hertz = screen->refreshRate();
    // A screen that claims more than 240 Hz (or under 20) is held to those.
    hertz = std::clamp(hertz, 20.0, 240.0);
    return std::chrono::nanoseconds(static_cast<int64_t>(1e9 / hertz));
}

void QtLoop::ProcessPending()
{
    const int64_t now = CoarseNow();
    if (now < m_next)
        return;
    m_next = now + m_frame;
    // Serving events from a display that is gone makes Qt end the process in the middle of a close.
    if (!DisplayLost())
        QCoreApplication::processEvents();
}

loop::TimerId QtLoop::StartTimer(std::chrono::milliseconds delay, std::function<void()> tick)
{
    const loop::TimerId id = m_nextTimer++;
    auto armed = std::make_shared<bool>(true);
    m_armed[id] = armed;
    QTimer::singleShot(delay, QCoreApplication::instance(), [this, id, armed, tick = std::move(tick)] {
        if (!*armed)
            return;
        m_armed.erase(id);
        tick();
    });
    return id;
}

void QtLoop::StopTimer(loop::TimerId id)
{
    if (const auto found = m_armed.find(id); found != m_armed.end()) {
        *found->second = false;
        m_armed.erase(found);
    }
}

void QtLoop::Post(std::function<void()> work)
{
    QTimer::singleShot(0, QCoreApplication::instance(), std::move(work));
}

} // namespace kit
