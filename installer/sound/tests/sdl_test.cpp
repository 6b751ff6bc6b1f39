// The engine on SDL's own audio device, with SDL's "disk" driver writing the mix to a file.
#include "soundtest.h"

#include "testsupport/scopedenv.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace installer;

namespace {

// Reads the file as native int16 samples; an odd trailing byte is dropped, and an unreadable file
// gives no samples.
std::vector<int16_t> ReadSamples(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

} // namespace

// The environment is set before Init so that SDL opens its disk driver and writes the mix to raw,
// waiting 1 ms between buffers.
TEST(SoundOnSdl, DiskDriverRecordsTheMix)
{
    testsupport::TempDir dir;
    const std::string raw = dir / "mix.raw";
    const testsupport::ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    const testsupport::ScopedEnv file("SDL_DISKAUDIOFILE", raw);
    const testsupport::ScopedEnv delay("SDL_DISKAUDIODELAY", "1");  // ms between buffers: no need to wait in real time

    // Counting from 1, so the recording's leading silence is told from the sound.
    constexpr size_t Frames = 20000;
    // Frame n carries n + 1, so the first sound frame is (1, 0) and is never mistaken for a silent
    // (0, 0) frame.
    const auto path = dir / "counter.wav";
    ASSERT_TRUE(soundsamples::WriteWav(path, {}, soundtest::CounterPcm(Frames, 1)));
    {
        // Holding the system in an inner block means the raw file is read only after the system
        // has been destroyed.
        SoundSystem system;
        system.Init(CreateSdlOutput(), {});
        ASSERT_TRUE(system.HasDevice());
        system.SetCategoryVolume(1.0f, 0);
        Sound *sound = system.CreateSound(path, 0);
        sound->Play(false);
        // Polls every 5 ms for at most 20 seconds until the one-shot sound reports that it has
        // stopped.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (sound->IsPlaying() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_FALSE(sound->IsPlaying());
    }

    const auto samples = ReadSamples(raw);
    // Skips whole silent frames, two samples at a time, until the first frame with a non-zero
    // channel.
    size_t start = 0;
    while (start + 1 < samples.size() && samples[start] == 0 && samples[start + 1] == 0)
        start += 2;
    ASSERT_GE(samples.size(), start + Frames * 2);
    for (size_t n = 0; n < Frames; ++n)
        ASSERT_EQ(soundtest::CounterOf(&samples[start + 2 * n]), int64_t(n + 1)) << n;
}

// The unknown driver name is in force only during Init, so no device opens. Loading still
// succeeds, but Play leaves the sound stopped.
TEST(SoundOnSdl, NoUsableDeviceRunsSilent)
{
    testsupport::TempDir dir;
    const auto path = dir / "counter.wav";
    ASSERT_TRUE(soundsamples::WriteWav(path, {}, soundtest::CounterPcm(100)));
    SoundSystem system;
    {
        const testsupport::ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
        system.Init(CreateSdlOutput(), {});
    }
    EXPECT_FALSE(system.HasDevice());
    SoundHandle handle(system);
    EXPECT_TRUE(handle.Load(path, true));
    handle.Play();
    EXPECT_FALSE(handle.Get()->IsPlaying());
}
