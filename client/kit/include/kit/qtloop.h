// The thread's message loop backed by Qt's event loop, for the Qt programs: the modules' yields
// and the transfer's pauses between chunks run the windows' events, and timers fire from Qt.
#pragma once

#include "loop/loop.h"

#include <map>
#include <memory>

namespace kit {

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

} // namespace kit
