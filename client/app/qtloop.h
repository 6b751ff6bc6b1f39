// The thread's message loop backed by Qt's event loop, so the modules' yields run the windows'
// events and the components' timers fire from Qt.
#pragma once

#include "loop/loop.h"

#include <map>
#include <memory>

namespace Kestrune::app {

class QtLoop final : public loop::MessageLoop {
public:
    void ProcessPending() override;
    loop::TimerId StartTimer(std::chrono::milliseconds delay, std::function<void()> tick) override;
    void StopTimer(loop::TimerId id) override;
    void Post(std::function<void()> work) override;

private:
    loop::TimerId m_next = 1;
    std::map<loop::TimerId, std::shared_ptr<bool>> m_armed;
};

} // namespace Kestrune::app
