// Our stand-in for the sound device: buffers of PCM samples, each with its own play cursor,
// volume, pan and rate, mixed into the 44,100 Hz 16-bit stereo output.
//
// Nothing here locks: every call, and Mix from the output's callback, runs under the output's
// lock (AudioOutput::Lock), which the sound engine takes.
#pragma once

#include "sound/sounddecoder.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace installer {

class Mixer;

class AudioBuffer {
public:
    ~AudioBuffer();
    AudioBuffer(const AudioBuffer &) = delete;
    AudioBuffer &operator=(const AudioBuffer &) = delete;

    uint8_t *Data() { return m_samples->data(); }
    size_t Size() const { return m_samples->size(); }
    const WaveFormat &Format() const { return m_format; }
    // The sample storage; duplicates share it.
    const void *Samples() const { return m_samples.get(); }

    // Plays from the current position; a buffer that does not loop stops at its end and goes back
    // to its start.
    void Play(bool loop);
    void Stop();
    bool IsPlaying() const { return m_playing; }
    // The play cursor, a byte offset on a frame boundary.
    size_t GetCurrentPosition() const;
    void SetCurrentPosition(size_t bytes);

    // Attenuation in hundredths of a decibel, -10000 (silent) to 0.
    void SetVolume(int32_t volume);
    int32_t GetVolume() const { return m_volume; }
    // -10000 (right silent) to 10000 (left silent).
    void SetPan(int32_t pan);
    int32_t GetPan() const { return m_pan; }
    // The rate the samples play at, in Hz.
    void SetFrequency(uint32_t hz);
    uint32_t GetFrequency() const { return m_frequency; }

    // An attached buffer on the same samples with its own cursor, stopped at the start, with this
    // one's settings.
    std::unique_ptr<AudioBuffer> Duplicate() const;

private:
    friend class Mixer;
    AudioBuffer(Mixer &mixer, const WaveFormat &format, std::shared_ptr<std::vector<uint8_t>> samples);
    void MixInto(float *out, size_t frames);
    float SampleAt(size_t frame, int channel) const;
    void UpdateGains();

    Mixer &m_mixer;
    bool m_attached = false;
    WaveFormat m_format;
    std::shared_ptr<std::vector<uint8_t>> m_samples;
    size_t m_frames;
    uint64_t m_position = 0;  // frames, 32.32 fixed point
    bool m_playing = false;
    bool m_looping = false;
    int32_t m_volume = 0;
    int32_t m_pan = 0;
    uint32_t m_frequency;
    float m_gainLeft = 1.0f;
    float m_gainRight = 1.0f;
};

class Mixer {
public:
    static constexpr uint32_t OutputRate = 44100;
    static constexpr int OutputChannels = 2;

    // A stopped buffer of `bytes` bytes of silence, or none for a format the mixer cannot play
    // (PCM only, 1 or 2 channels, 8 or 16 bits, 100 to 100000 Hz) or a size under one frame.
    // The buffer is not mixed until attached, so it may be made and filled without the lock.
    std::unique_ptr<AudioBuffer> CreateBuffer(const WaveFormat &format, size_t bytes);
    void Attach(AudioBuffer &buffer);

    // Writes `frames` stereo frames of every playing buffer mixed.
    void Mix(int16_t *out, size_t frames);

private:
    friend class AudioBuffer;
    std::vector<AudioBuffer *> m_buffers;
    std::vector<float> m_accumulator;
};

} // namespace installer
