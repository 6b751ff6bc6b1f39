/*
 * Mixes PCM buffers into 44,100 Hz 16-bit stereo by resampling each playing buffer with linear
 * interpolation and summing the results into a float accumulator. Each buffer moves its own 32.32
 * fixed-point frame cursor and applies gains derived from its volume and pan, and duplicates share
 * one sample vector. A buffer is mixed only after Attach puts it in the mixer's list, and it
 * leaves that list when it is destroyed.
 */
#include "mixer.h"

#include <algorithm>
#include <cmath>

namespace installer {

namespace {

constexpr uint32_t MinFrequency = 100;
constexpr uint32_t MaxFrequency = 100000;

float AttenuationGain(int32_t hundredthsOfDb)
{
    if (hundredthsOfDb <= -10000)
        return 0.0f;  // the bottom of the range is silence, not -100 dB
    if (hundredthsOfDb >= 0)
        return 1.0f;
    // An attenuation of -600 gives 10^-0.3, about 0.5, so each -6 dB roughly halves the amplitude.
    return static_cast<float>(std::pow(10.0, hundredthsOfDb / 2000.0));
}

bool Playable(const WaveFormat &f)
{
    // blockAlign must equal the channel count times the bytes per sample, for example 4 for 16-bit
    // stereo, so that SampleAt's frame offsets stay inside the samples.
    return f.formatTag == 1 && (f.channels == 1 || f.channels == 2) && (f.bitsPerSample == 8 || f.bitsPerSample == 16) &&
           f.blockAlign == f.channels * f.bitsPerSample / 8 && f.samplesPerSec >= MinFrequency &&
           f.samplesPerSec <= MaxFrequency;
}

} // namespace

AudioBuffer::AudioBuffer(Mixer &mixer, const WaveFormat &format, std::shared_ptr<std::vector<uint8_t>> samples)
    : m_mixer(mixer), m_format(format), m_samples(std::move(samples)), m_frames(m_samples->size() / format.blockAlign),
      m_frequency(format.samplesPerSec)
{
}

AudioBuffer::~AudioBuffer()
{
    if (m_attached)
        std::erase(m_mixer.m_buffers, this);
}

void AudioBuffer::Play(bool loop)
{
    m_looping = loop;
    m_playing = true;
}

void AudioBuffer::Stop() { m_playing = false; }

size_t AudioBuffer::GetCurrentPosition() const { return static_cast<size_t>(m_position >> 32) * m_format.blockAlign; }

void AudioBuffer::SetCurrentPosition(size_t bytes)
{
    // Rounds down to a whole frame and stops at the last frame: with blockAlign 4, 10 bytes gives
    // frame 2, which reads back as 8, unless the buffer is shorter.
    m_position = static_cast<uint64_t>(std::min(bytes / m_format.blockAlign, m_frames - 1)) << 32;
}

void AudioBuffer::SetVolume(int32_t volume)
{
    m_volume = std::clamp(volume, -10000, 0);
    UpdateGains();
}

void AudioBuffer::SetPan(int32_t pan)
{
    m_pan = std::clamp(pan, -10000, 10000);
    UpdateGains();
}

void AudioBuffer::SetFrequency(uint32_t hz) { m_frequency = std::clamp(hz, MinFrequency, MaxFrequency); }

void AudioBuffer::UpdateGains()
{
    const float gain = AttenuationGain(m_volume);
    // A positive pan attenuates only the left channel: pan 2000 leaves the right at the full gain
    // and the left at a tenth of it.
    m_gainLeft = gain * AttenuationGain(std::min(0, -m_pan));
    m_gainRight = gain * AttenuationGain(std::min(0, m_pan));
}

std::unique_ptr<AudioBuffer> AudioBuffer::Duplicate() const
{
    std::unique_ptr<AudioBuffer> copy(new AudioBuffer(m_mixer, m_format, m_samples));
    copy->m_volume = m_volume;
    copy->m_pan = m_pan;
    copy->m_frequency = m_frequency;
    // The gains are derived values and are not copied, so they are recomputed from the copied
    // settings.
    copy->UpdateGains();
    m_mixer.Attach(*copy);
    return copy;
}

float AudioBuffer::SampleAt(size_t frame, int channel) const
{
    const uint8_t *p = m_samples->data() + frame * m_format.blockAlign;
    if (m_format.channels == 2)
        p += channel * (m_format.bitsPerSample / 8);
    if (m_format.bitsPerSample == 8)
        return static_cast<float>((int(p[0]) - 128) * 256);
    return static_cast<float>(static_cast<int16_t>(p[0] | p[1] << 8));
}

void AudioBuffer::MixInto(float *out, size_t frames)
{
    // Frames of the buffer per output frame, 32.32 fixed point.
    const uint64_t step = (uint64_t(m_frequency) << 32) / Mixer::OutputRate;
    const uint64_t end = uint64_t(m_frames) << 32;
    for (size_t i = 0; i < frames && m_playing; ++i) {
        const size_t frame = static_cast<size_t>(m_position >> 32);
        const float frac = static_cast<float>(m_position & 0xFFFFFFFFu) / 4294967296.0f;
        size_t next = frame + 1;
        // At the last frame, the interpolation uses frame 0 as its next frame only when looping;
        // otherwise it holds the last sample.
        if (next == m_frames)
            next = m_looping ? 0 : frame;
        for (int c = 0; c < Mixer::OutputChannels; ++c) {
            const float a = SampleAt(frame, c);
            const float s = frac == 0.0f ? a : a + (SampleAt(next, c) - a) * frac;
            out[2 * i + c] += s * (c == 0 ? m_gainLeft : m_gainRight);
        }
        // At 22,050 Hz the step is 2^31, which is half a frame, so each source frame spans two
        // output frames.
        m_position += step;
        if (m_position >= end) {
            if (m_looping) {
                m_position %= end;
            } else {
                m_playing = false;
                m_position = 0;
            }
        }
    }
}

std::unique_ptr<AudioBuffer> Mixer::CreateBuffer(const WaveFormat &format, size_t bytes)
{
    // These checks keep blockAlign nonzero and m_frames at one or more, which the cursor and frame
    // arithmetic depend on.
    if (!Playable(format) || bytes < format.blockAlign)
        return nullptr;
    auto samples = std::make_shared<std::vector<uint8_t>>(bytes, format.bitsPerSample == 8 ? 0x80 : 0);
    return std::unique_ptr<AudioBuffer>(new AudioBuffer(*this, format, std::move(samples)));
}

void Mixer::Attach(AudioBuffer &buffer)
{
    if (!buffer.m_attached) {
        m_buffers.push_back(&buffer);
        buffer.m_attached = true;
    }
}

void Mixer::Mix(int16_t *out, size_t frames)
{
    // Summing in float lets overlapping buffers go past the 16-bit range before the final clamp.
    m_accumulator.assign(frames * OutputChannels, 0.0f);
    for (AudioBuffer *buffer : m_buffers)
        if (buffer->m_playing)
            buffer->MixInto(m_accumulator.data(), frames);
    for (size_t i = 0; i < m_accumulator.size(); ++i)
        out[i] = static_cast<int16_t>(std::clamp(std::lrint(m_accumulator[i]), -32768L, 32767L));
}

} // namespace installer
