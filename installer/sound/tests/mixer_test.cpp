/*
 * Exercises the Mixer and the volume curve directly, with no SoundSystem in between. The curve
 * test checks LevelToAttenuation at fixed points and checks that AttenuationToLevel inverts it for
 * all 256 levels. The Mixer tests use small helpers that create, fill and attach a buffer, then
 * pull interleaved stereo int16 output of frames × 2 samples. They cover refused formats, one-shot
 * against looping play with buffers summed, clipping, pan and volume gains, and frequency-driven
 * resampling with interpolation.
 */
#include "soundtest.h"

#include "mixer.h"
#include "volumecurve.h"

#include <cmath>

using namespace installer;

// Levels 0..255 map to attenuation in hundredths of a decibel, from -10000 (silence) up to 0. The
// loop also requires attenuation to rise strictly with level, so no two levels share a value and
// the inverse can return each exact level.
TEST(VolumeCurve, AttenuationAtItsPointsAndBack)
{
    // Reference values worked out apart from the engine.
    const std::pair<int32_t, int32_t> points[] = {{0, -10000}, {1, -6726}, {2, -5555}, {64, -1093}, {127, -518},
                                                  {128, -512}, {200, -174}, {254, -3},    {255, 0}};
    for (const auto &[level, attenuation] : points) {
        SCOPED_TRACE(level);
        EXPECT_EQ(LevelToAttenuation(level), attenuation);
    }
    for (int32_t level = 0; level <= 255; ++level) {
        SCOPED_TRACE(level);
        EXPECT_EQ(AttenuationToLevel(LevelToAttenuation(level)), level);
        if (level > 0) {
            EXPECT_GT(LevelToAttenuation(level), LevelToAttenuation(level - 1));
        }
    }
}

namespace {

// Describes PCM with format tag 1, blockAlign = channels × bits / 8 bytes per frame, and bytes per
// second = rate × blockAlign; for example 2 channels at 16 bits gives align 4 and 44100 × 4 =
// 176400.
WaveFormat Format(uint16_t channels, uint32_t rate, uint16_t bits)
{
    const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    return {1, channels, rate, rate * align, align, bits};
}

// Sizes the buffer to exactly the given bytes, copies them in and attaches the buffer to the
// mixer, so the caller only has to call Play.
std::unique_ptr<AudioBuffer> Filled(Mixer &mixer, const WaveFormat &format, const std::vector<uint8_t> &bytes)
{
    auto buffer = mixer.CreateBuffer(format, bytes.size());
    std::copy(bytes.begin(), bytes.end(), buffer->Data());
    mixer.Attach(*buffer);
    return buffer;
}

std::vector<int16_t> Mix(Mixer &mixer, size_t frames)
{
    std::vector<int16_t> out(frames * 2);
    mixer.Mix(out.data(), frames);
    return out;
}

} // namespace

// Refused in turn: a non-PCM tag, a blockAlign that disagrees with channels × bits, 6 channels, 24
// bits, and rates of 50 and 200000. A 4-byte buffer (one stereo 16-bit frame) is accepted, but 3
// bytes is not.
TEST(Mixer, RefusesFormatsItCannotPlay)
{
    Mixer mixer;
    EXPECT_TRUE(mixer.CreateBuffer(Format(2, 44100, 16), 4));
    WaveFormat adpcm = Format(2, 44100, 16);
    adpcm.formatTag = 2;
    WaveFormat badAlign = Format(2, 44100, 16);
    badAlign.blockAlign = 3;
    for (const WaveFormat &f : {adpcm, badAlign, Format(6, 44100, 16), Format(2, 44100, 24), Format(2, 50, 16),
                                Format(2, 200000, 16)})
        EXPECT_FALSE(mixer.CreateBuffer(f, 4096)) << f.channels << " " << f.bitsPerSample << " " << f.samplesPerSec;
    EXPECT_FALSE(mixer.CreateBuffer(Format(2, 44100, 16), 3));  // under one frame
}

// The 8-bit mono byte 0x82 is read as (0x82 - 0x80) × 256 = 512 on both channels. The counter adds
// n to the left for frames 0..99 and nothing afterwards, while the looping 30-frame constant adds
// 512 throughout. The right channel stays at 512 because the counter's right half, n / 32768, is
// 0.
TEST(Mixer, PlaysOnceOrLoopsAndAddsBuffers)
{
    Mixer mixer;
    auto counter = Filled(mixer, Format(2, 44100, 16), soundtest::CounterPcm(100));
    auto constant = Filled(mixer, Format(1, 44100, 8), std::vector<uint8_t>(30, 0x80 + 2));  // 8-bit: 2 * 256

    counter->Play(false);
    constant->Play(true);
    const auto out = Mix(mixer, 150);
    for (size_t n = 0; n < 150; ++n) {
        SCOPED_TRACE(n);
        const int16_t expectedLeft = static_cast<int16_t>((n < 100 ? n : 0) + 512);
        EXPECT_EQ(out[2 * n], expectedLeft);
        EXPECT_EQ(out[2 * n + 1], 512);
    }
    EXPECT_FALSE(counter->IsPlaying());
    EXPECT_EQ(counter->GetCurrentPosition(), 0u);  // back at its start
    EXPECT_TRUE(constant->IsPlaying());
}

// Two buffers at 30000 / -30000 sum to 60000 / -60000, which the mix clamps to the int16 limits
// instead of letting it wrap around.
TEST(Mixer, ClipsInsteadOfWrapping)
{
    Mixer mixer;
    auto a = Filled(mixer, Format(2, 44100, 16), soundtest::ConstantPcm(10, 30000, -30000));
    auto b = a->Duplicate();
    a->Play(true);
    b->Play(true);
    const auto out = Mix(mixer, 4);
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[1], -32768);
}

// Gain is 10^(attenuation / 2000), so -600 gives about 0.501. Pan only attenuates the opposite
// side: pan 2000 gives a left gain of 10^-1 = 0.1. Volume and pan add together, so -2000 with
// -2000 gives left 0.1 and right 10^(-4000/2000) = 0.01.
TEST(Mixer, PanAndVolumeAttenuate)
{
    struct Case {
        int32_t volume, pan;
        double left, right;  // gains
    };
    const Case cases[] = {
        {0, 0, 1.0, 1.0},
        {-10000, 0, 0.0, 0.0},
        {-600, 0, std::pow(10.0, -0.3), std::pow(10.0, -0.3)},
        {0, 10000, 0.0, 1.0},   // full right: the left is silent
        {0, -10000, 1.0, 0.0},  // full left
        {0, 2000, 0.1, 1.0},
        {-2000, -2000, 0.1, 0.01},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.volume << " " << c.pan);
        Mixer mixer;
        auto buffer = Filled(mixer, Format(2, 44100, 16), soundtest::ConstantPcm(8, 20000, 20000));
        buffer->SetVolume(c.volume);
        buffer->SetPan(c.pan);
        buffer->Play(true);
        const auto out = Mix(mixer, 4);
        EXPECT_NEAR(out[0], 20000 * c.left, 1.0);
        EXPECT_NEAR(out[1], 20000 * c.right, 1.0);
    }
}

// With a 44100 Hz format, the step through the source per output frame is hz / 44100. For example,
// 22050 Hz reads 2000 source frames in 4000 output frames, so the position is 2000 × 4 = 8000
// bytes. Even at 88200 Hz the counter reaches only 8000, which stays below 32768, so only the left
// sample carries it.
TEST(Mixer, FrequencySetsHowFastTheSamplesPass)
{
    struct Case {
        uint32_t hz;
        double framesPerOutputFrame;
    };
    for (const Case c : {Case{88200, 2.0}, Case{22050, 0.5}, Case{44100, 1.0}, Case{11025, 0.25}}) {
        SCOPED_TRACE(c.hz);
        Mixer mixer;
        auto buffer = Filled(mixer, Format(2, 44100, 16), soundtest::CounterPcm(20000));
        buffer->SetFrequency(c.hz);
        EXPECT_EQ(buffer->GetFrequency(), c.hz);
        buffer->Play(false);
        const auto out = Mix(mixer, 4000);
        // Between two samples the mixer interpolates, so the counter rises smoothly at the rate.
        for (size_t n = 0; n < 4000; n += 397)
            EXPECT_NEAR(out[2 * n], n * c.framesPerOutputFrame, 0.51) << n;
        // The position is in bytes, at 4 bytes per stereo 16-bit frame.
        EXPECT_EQ(buffer->GetCurrentPosition(), size_t(4000 * c.framesPerOutputFrame) * 4);
    }
}
