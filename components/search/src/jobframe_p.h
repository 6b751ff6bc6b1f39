// The frame that Search, Compare and Filter share: status, the gate of Start, the inline and
// timer roads, Cancel and the yields between items. The owning class supplies the job's body
// and raises its own events; the frame only decides when the body runs.
#pragma once

#include "brcLocator/jobstatus.h"

#include "loop/loop.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace brcLocator {

class JobFrame {
public:
    static constexpr std::chrono::milliseconds TimerDelay{50};

    // `module` names the owning class in error reports ("Search", "Compare", "Filter").
    explicit JobFrame(std::string module);
    ~JobFrame();
    JobFrame(const JobFrame &) = delete;
    JobFrame &operator=(const JobFrame &) = delete;

    JobStatus Status() const { return m_status; }
    bool Cancelled() const { return m_status == JobStatus::Cancelled; }

    bool ProcessInline() const { return m_processInline; }
    // True also turns EnableFeedback off.
    void SetProcessInline(bool processInline);
    bool EnableFeedback() const { return m_enableFeedback; }
    void SetEnableFeedback(bool enableFeedback) { m_enableFeedback = enableFeedback; }

    // The first step of Start: false (nothing changed) while a job is pending or running; a
    // cancelled job is acknowledged (Idle).
    bool Admit();

    // The last step of Start. Inline: runs `job` and leaves the status Complete whatever the job
    // left. Otherwise: status Timer and a one-shot timer whose tick runs `job` once, provided the
    // status is still Timer then. `job` is kept until that tick.
    void Launch(std::function<void()> job);

    // The body's first step.
    void BeginProcessing() { m_status = JobStatus::Processing; }
    // The end of a job, before its final event: a cancelled job stays Cancelled, any other becomes
    // Complete. True when it was cancelled.
    bool Finish();

    // Processing -> Cancelled; no effect in any other status.
    void Cancel();

    // The yield between items: one pass over the pending messages while EnableFeedback is on. A
    // job yields millions of times, mostly with nothing waiting: the pass is the loop's alone, on
    // the loop the job began on, with no look-up of the thread's loop in between.
    void Yield() const
    {
        if (m_enableFeedback)
            m_loop->ProcessPending();
    }
    // The pass that follows every event, whatever EnableFeedback says.
    static void YieldAfterEvent();

private:
    void Tick(uint64_t generation);
    // The thread's loop as the job begins.
    void Begin() { m_loop = &loop::Current(); }

    std::string m_module;
    loop::MessageLoop *m_loop = &loop::Current();
    JobStatus m_status = JobStatus::Idle;
    bool m_processInline = false;
    bool m_enableFeedback = true;
    std::function<void()> m_job;
    uint64_t m_generation = 0;
    std::unique_ptr<loop::OneShotTimer> m_timer; // set from an accepted Start until its tick ends
};

} // namespace brcLocator
