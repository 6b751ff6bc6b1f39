#include "jobframe_p.h"

#include "eventhandler_p.h"

namespace brcLocator {

JobFrame::JobFrame(std::string module) : m_module(std::move(module)) {}

// Out of line: OneShotTimer is complete here. The timer goes first, so no tick outlives the frame.
JobFrame::~JobFrame() { m_timer.reset(); }

void JobFrame::SetProcessInline(bool processInline)
{
    m_processInline = processInline;
    if (processInline)
        m_enableFeedback = false;
}

bool JobFrame::Admit()
{
    switch (m_status) {
    case JobStatus::Timer:
    case JobStatus::Processing:
        return false;
    case JobStatus::Cancelled:
        m_status = JobStatus::Idle;
        return true;
    default:
        return true;
    }
}

void JobFrame::Launch(std::function<void()> job)
{
    if (m_processInline) {
        Begin();
        Procedure(m_module, "Start").Run([&] { job(); });
        m_status = JobStatus::Complete;
        return;
    }
    m_job = std::move(job);
    m_status = JobStatus::Timer;
    const uint64_t generation = ++m_generation;
    const bool armed = Procedure(m_module, "Start").Run([&] {
        m_timer = std::make_unique<loop::OneShotTimer>(TimerDelay, [this, generation] { Tick(generation); });
    });
    // A timer that cannot be armed would leave the object refusing every later Start.
    if (!armed) {
        m_timer.reset();
        m_job = nullptr;
        m_status = JobStatus::Idle;
    }
}

void JobFrame::Tick(uint64_t generation)
{
    Procedure proc(m_module, "qvxTicker_Tick");
    std::function<void()> job = std::move(m_job);
    m_job = nullptr;
    if (m_status == JobStatus::Timer && job) {
        Begin();
        proc.Run([&] { job(); });
    }
    // Only the timer that ticked goes: a Start made inside the final event keeps the one it armed.
    if (generation == m_generation)
        m_timer.reset();
}

bool JobFrame::Finish()
{
    if (m_status == JobStatus::Cancelled)
        return true;
    m_status = JobStatus::Complete;
    return false;
}

void JobFrame::Cancel()
{
    if (m_status == JobStatus::Processing)
        m_status = JobStatus::Cancelled;
}

void JobFrame::YieldAfterEvent() { loop::ProcessPending(); }

} // namespace brcLocator
