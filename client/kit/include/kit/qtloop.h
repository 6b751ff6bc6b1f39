// The thread's message loop backed by Qt's event loop, for the Qt programs: the modules' yields
// and the transfer's pauses between chunks run the windows' events, and timers fire from Qt.
//
// A yield turns Qt's loop at most once per frame of the screen. Long jobs yield millions of times
// (the search after every file, the transfer after every chunk) and each turn of Qt's loop costs
// about a microsecond even with nothing to do: turned every time, the window, not the job, set the
// pace. Clicks, keys, timers and drawing wait at most one frame.
#pragma once

#include "loop/loop.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>

namespace kit {

class QtLoop : public loop::MessageLoop {
public:
    explicit QtLoop(std::chrono::nanoseconds frame = ScreenFrame());

    // One refresh of the primary screen (60 Hz when there is none or it does not say).
    static std::chrono::nanoseconds ScreenFrame();

    // Runs Qt's pending events when a frame has passed since the last turn; else returns at once.
    void ProcessPending() override;
    loop::TimerId StartTimer(std::chrono::milliseconds delay, std::function<void()> tick) override;
    void StopTimer(loop::TimerId id) override;
    void Post(std::function<void()> work) override;

    std::chrono::nanoseconds Frame() const { return std::chrono::nanoseconds(m_frame); }

private:
    int64_t m_frame;
    int64_t m_next = 0; // nanoseconds on the coarse monotonic clock
    loop::TimerId m_nextTimer = 1;
    std::map<loop::TimerId, std::shared_ptr<bool>> m_armed;
};

} // namespace kit
