#pragma once

#include "mixer.h"
#include "sound/audiooutput.h"
#include "sound/soundsystem.h"

#include <array>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace installer {

struct Sound::Private {
    Private(SoundSystem &owner, const std::string &file, int soundCategory)
        : system(owner), fileName(file), name(file), category(soundCategory)
    {
    }

    SoundSystem &system;
    std::string fileName;
    std::string name;
    bool playing = false;
    bool looping = false;
    int category = 0;
    bool streaming = false;  // refilled by the stream thread
    std::unique_ptr<AudioBuffer> buffer;
    std::unique_ptr<SoundDecoder> decoder;  // kept by streamed sounds only
    uint64_t bytesWritten = 0;
    bool filledLooping = false;  // the loop flag the ring's contents were decoded with

    // Decodes into the ring from `offset` for `length` bytes, wrapping at its end.
    void FillRing(size_t offset, size_t length);
};

struct SoundSystem::Private {
    MessageFunction showMessage;
    std::unique_ptr<AudioOutput> output;  // none: no device, the engine is silent
    Mixer mixer;
    std::recursive_mutex silentLock;  // the lock while there is no output
    std::array<float, Categories> categoryVolumes{};
    std::vector<std::unique_ptr<Sound>> list;  // empty entries are reused, the count never shrinks
    size_t capacity = 100;

    std::thread streamThread;
    std::mutex threadMutex;
    std::condition_variable threadWake;
    bool threadStop = false;

    // Puts the sound in the first empty entry, else at the end (growing by half when full).
    Sound *Insert(std::unique_ptr<Sound> sound);
    // A new sound (not in the list yet) that plays the same file as `source`; true in the pair
    // when it must still be loaded. Called with the lock held.
    std::pair<std::unique_ptr<Sound>, bool> MakeDuplicate(Sound &source);
    void SoundStreamThread(std::chrono::milliseconds interval);
    void StopStreamThread();
};

// A sound's private state, for the engine's own tests.
struct SoundInternals {
    static Sound::Private &Of(Sound &sound) { return *sound.d; }
};

// Holds the output's lock (or the silent engine's) for a scope.
class DeviceLock {
public:
    explicit DeviceLock(SoundSystem::Private &system) : m_output(system.output.get()), m_silent(system.silentLock)
    {
        if (m_output != nullptr)
            m_output->Lock();
        else
            m_silent.lock();
    }
    ~DeviceLock()
    {
        if (m_output != nullptr)
            m_output->Unlock();
        else
            m_silent.unlock();
    }
    DeviceLock(const DeviceLock &) = delete;
    DeviceLock &operator=(const DeviceLock &) = delete;

private:
    AudioOutput *m_output;
    std::recursive_mutex &m_silent;
};

} // namespace installer
