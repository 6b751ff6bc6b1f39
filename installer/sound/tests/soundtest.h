// Shared by the sound tests: files of known content, an engine on a test-driven output.
#pragma once

#include "samplewriter.h"
#include "sound/audiooutput.h"
#include "sound/soundsystem.h"

#include <gtest/gtest.h>
#include "testsupport/tempdir.h"

#include <cstdint>
#include <string>
#include <vector>

namespace soundtest {

// Frame n of a counter sound carries n itself: left n % 32768, right n / 32768, so every output
// frame tells which input frame it came from.
inline std::vector<uint8_t> CounterPcm(size_t frames, size_t start = 0)
{
    std::vector<int16_t> samples;
    samples.reserve(frames * 2);
    for (size_t n = start; n < start + frames; ++n) {
        samples.push_back(static_cast<int16_t>(n % 32768));
        samples.push_back(static_cast<int16_t>(n / 32768));
    }
    return soundsamples::Pcm16Bytes(samples);
}

inline int64_t CounterOf(const int16_t *frame) { return int64_t(frame[1]) * 32768 + frame[0]; }

// Every frame `value` on both channels.
inline std::vector<uint8_t> ConstantPcm(size_t frames, int16_t left, int16_t right)
{
    std::vector<int16_t> samples;
    for (size_t n = 0; n < frames; ++n) {
        samples.push_back(left);
        samples.push_back(right);
    }
    return soundsamples::Pcm16Bytes(samples);
}

struct Message {
    std::string text;
    std::string caption;
};

// An engine on a ManualOutput that the test pulls, without a stream thread (the test refills).
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto output = std::make_unique<installer::ManualOutput>();
        m_output = output.get();
        m_system.Init(std::move(output), [this](const std::string &text, const std::string &caption) {
            m_messages.push_back({text, caption});
        }, std::chrono::milliseconds(0));
        m_system.SetCategoryVolume(1.0f, 0);
        m_system.SetCategoryVolume(1.0f, 1);
    }

    std::string Wav(const std::string &name, const std::vector<uint8_t> &data, soundsamples::PcmLayout layout = {})
    {
        const std::string path = m_dir / name;
        EXPECT_TRUE(soundsamples::WriteWav(path, layout, data));
        return path;
    }

    std::vector<int16_t> Pull(size_t frames)
    {
        std::vector<int16_t> out(frames * 2);
        m_output->Pull(out.data(), frames);
        return out;
    }

    testsupport::TempDir m_dir{"kestrune-sound"};
    installer::SoundSystem m_system;
    installer::ManualOutput *m_output = nullptr;
    std::vector<Message> m_messages;
};

} // namespace soundtest
