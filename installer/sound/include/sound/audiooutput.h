// Where the mixed sound goes: the SDL audio device, or a test that pulls the samples itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace installer {

class AudioOutput {
public:
    // Writes `frames` frames of 44,100 Hz 16-bit stereo; called with the output's lock held.
    using MixFunction = std::function<void(int16_t *out, size_t frames)>;

    virtual ~AudioOutput() = default;
    // Starts pulling samples from `mix`; false when there is no usable device.
    virtual bool Start(MixFunction mix) = 0;
    // Stops pulling; `mix` is not called after it returns.
    virtual void Stop() = 0;
    // The lock that the mixing runs under; recursive.
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
};

// The default SDL audio device, opened at 44,100 Hz, 16-bit, stereo.
std::unique_ptr<AudioOutput> CreateSdlOutput();

// An output that mixes only when asked (tests, or a program that writes the sound to a file).
class ManualOutput : public AudioOutput {
public:
    bool Start(MixFunction mix) override;
    void Stop() override;
    void Lock() override { m_lock.lock(); }
    void Unlock() override { m_lock.unlock(); }

    // Mixes `frames` frames into `out` under the lock; silence before Start.
    void Pull(int16_t *out, size_t frames);

private:
    std::recursive_mutex m_lock;
    MixFunction m_mix;
};

} // namespace installer
