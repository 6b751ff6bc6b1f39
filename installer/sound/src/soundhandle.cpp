/*
 * Wraps one Sound for a simple caller. Load refuses a missing file, creates a category 0 sound,
 * and stores the loop flag that Play uses. Release, which also runs on destruction, returns the
 * sound to the system.
 */
#include "sound/soundsystem.h"

#include <filesystem>

namespace installer {

SoundHandle::SoundHandle(SoundSystem &system) : m_system(system) {}

SoundHandle::~SoundHandle() { Release(); }

bool SoundHandle::Load(const std::string &fileName, bool loop)
{
    std::error_code error;
    if (!std::filesystem::exists(fileName, error))
        return false;
    m_loop = loop;
    m_sound = m_system.CreateSound(fileName, 0);
    return true;
}

void SoundHandle::Play()
{
    if (m_sound != nullptr)
        m_sound->Play(m_loop);
}

void SoundHandle::Stop()
{
    if (m_sound != nullptr)
        m_sound->Stop();
}

void SoundHandle::Release()
{
    if (m_sound == nullptr)
        return;
    m_system.DestroySound(m_sound);
    m_sound = nullptr;
}

} // namespace installer
