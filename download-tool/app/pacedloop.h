// The tool's message loop: Qt's event loop, turned at most once per frame of the screen. The
// transfer yields after every chunk (a million times for a GiB in 1 KiB chunks); turning Qt's loop
// each time made the window, not the network, the limit. Clicks, keys, timers and drawing wait at
// most one frame.
#pragma once

#include "kit/qtloop.h"

#include <chrono>
#include <cstdint>

namespace ksdownload {

class PacedLoop final : public loop::MessageLoop {
public:
    explicit PacedLoop(std::chrono::nanoseconds frame = ScreenFrame());

    // One refresh of the primary screen (60 Hz when the screen does not say).
    static std::chrono::nanoseconds ScreenFrame();

    // Runs Qt's pending events when a frame has passed since the last turn; else returns at once.
    void ProcessPending() override;
    loop::TimerId StartTimer(std::chrono::milliseconds delay, std::function<void()> tick) override;
    void StopTimer(loop::TimerId id) override;
    void Post(std::function<void()> work) override;

    std::chrono::nanoseconds Frame() const { return std::chrono::nanoseconds(m_frame); }

private:
    kit::QtLoop m_qt;
    int64_t m_frame;
    int64_t m_next = 0; // nanoseconds on the coarse monotonic clock
};

} // namespace ksdownload
