/*
 * Mixes only when Pull asks, under the same recursive lock as Start and Stop; with no mix function
 * set, Pull writes stereo silence.
 */
#include "sound/audiooutput.h"

#include <algorithm>

namespace installer {

bool ManualOutput::Start(MixFunction mix)
{
    std::lock_guard guard(m_lock);
    m_mix = std::move(mix);
    return true;
}

void ManualOutput::Stop()
{
    std::lock_guard guard(m_lock);
    m_mix = nullptr;
}

void ManualOutput::Pull(int16_t *out, size_t frames)
{
    std::lock_guard guard(m_lock);
    if (m_mix)
        m_mix(out, frames);
    else
        std::fill(out, out + frames * 2, int16_t(0));
}

} // namespace installer
