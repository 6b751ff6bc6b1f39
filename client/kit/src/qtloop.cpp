#include "kit/qtloop.h"

#include "kit/skin.h"

#include <QCoreApplication>
#include <QTimer>

namespace kit {

void QtLoop::ProcessPending()
{
    // Serving events from a display that is gone makes Qt end the process in the middle of a close.
    if (!DisplayLost())
        QCoreApplication::processEvents();
}

loop::TimerId QtLoop::StartTimer(std::chrono::milliseconds delay, std::function<void()> tick)
{
    const loop::TimerId id = m_next++;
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
