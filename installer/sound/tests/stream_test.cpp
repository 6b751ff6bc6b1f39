#include "soundtest.h"

#include "soundsystem_p.h"

#include <vorbis/vorbisfile.h>

using namespace installer;

namespace {

constexpr size_t Quarter = 11025;  // frames the stream thread's 250 ms cadence leaves between refills

class SoundStream : public soundtest::EngineTest {
protected:
    // Plays on for `frames` frames, refilling after every quarter second as the stream thread does.
    std::vector<int16_t> PlayFor(size_t frames)
    {
        std::vector<int16_t> out;
        while (out.size() / 2 < frames) {
            const auto piece = Pull(std::min(Quarter, frames - out.size() / 2));
            out.insert(out.end(), piece.begin(), piece.end());
            m_system.RefillStreams();
        }
        return out;
    }
};

} // namespace

TEST_F(SoundStream, LoopingStreamCrossesTheRingWithoutGapOrRepeat)
{
    // 300,000 frames (1.2 MB): more than the 1 MiB ring, so the ring wraps mid-sound and the
    // sound's end falls at another place in the ring on every lap.
    constexpr size_t Frames = 300000;
    Sound *sound = m_system.CreateSound(Wav("long.wav", soundtest::CounterPcm(Frames)), 0);
    ASSERT_TRUE(SoundInternals::Of(*sound).decoder);
    sound->Play(true);
    const auto out = PlayFor(Frames * 2 + 123456);
    for (size_t n = 0; n < out.size() / 2; ++n)
        ASSERT_EQ(soundtest::CounterOf(&out[2 * n]), int64_t(n % Frames)) << "output frame " << n;
    EXPECT_TRUE(sound->IsPlaying());
}

TEST_F(SoundStream, OnceThroughStopsAndIsBackAtTheStart)
{
    constexpr size_t Frames = 270000;
    Sound *sound = m_system.CreateSound(Wav("long.wav", soundtest::CounterPcm(Frames, 1)), 0);  // counts from 1
    sound->Play(false);
    const auto out = PlayFor(Frames + Quarter * 3);
    for (size_t n = 0; n < Frames; ++n)
        ASSERT_EQ(soundtest::CounterOf(&out[2 * n]), int64_t(n + 1)) << n;
    // After the data: silence, until the next refill sees the end and stops the sound.
    for (size_t n = Frames; n < out.size() / 2; ++n)
        ASSERT_EQ(soundtest::CounterOf(&out[2 * n]), 0) << n;
    EXPECT_FALSE(sound->IsPlaying());
    sound->Play(false);
    EXPECT_EQ(soundtest::CounterOf(Pull(1).data()), 1);
}

TEST_F(SoundStream, PauseContinuesStopRestarts)
{
    Sound *sound = m_system.CreateSound(Wav("long.wav", soundtest::CounterPcm(280000)), 0);
    sound->Play(true);
    PlayFor(Quarter * 30);  // past the first ring
    sound->Pause();
    m_system.RefillStreams();
    EXPECT_EQ(soundtest::CounterOf(Pull(1).data()), 0);
    sound->Play(true);
    EXPECT_EQ(soundtest::CounterOf(Pull(1).data()), int64_t(Quarter * 30 % 280000));
    sound->Stop();
    sound->Play(true);
    const auto out = PlayFor(Quarter * 2);
    for (size_t n = 0; n < out.size() / 2; ++n)
        ASSERT_EQ(soundtest::CounterOf(&out[2 * n]), int64_t(n)) << n;
}

TEST_F(SoundStream, ShortLoopInTheStreamCategoryHasNoGap)
{
    // Category 1 streams even a short sound; the ring is filled before the loop flag is known.
    constexpr size_t Frames = 1000;
    Sound *sound = m_system.CreateSound(Wav("short.wav", soundtest::CounterPcm(Frames)), 1);
    ASSERT_TRUE(SoundInternals::Of(*sound).decoder);
    sound->Play(true);
    const auto out = PlayFor(300000);
    for (size_t n = 0; n < out.size() / 2; ++n)
        ASSERT_EQ(soundtest::CounterOf(&out[2 * n]), int64_t(n % Frames)) << n;
}

TEST_F(SoundStream, DuplicateStreamHasItsOwnRing)
{
    const auto path = Wav("long.wav", soundtest::CounterPcm(280000));
    Sound *first = m_system.CreateSound(path, 0);
    first->Play(true);
    PlayFor(Quarter * 4);
    Sound *second = m_system.CreateSound(path, 0);
    ASSERT_TRUE(SoundInternals::Of(*second).decoder);
    EXPECT_NE(SoundInternals::Of(*second).buffer->Samples(), SoundInternals::Of(*first).buffer->Samples());
    first->Stop();
    second->Play(false);
    EXPECT_EQ(soundtest::CounterOf(Pull(2).data() + 2), 1);  // from its own start
}

TEST_F(SoundStream, BackgroundMusicLoopsAsDecoded)
{
    const std::string path = std::string(KESTRUNE_SOUND_SAMPLES) + "/Back.ogg";
    std::vector<int16_t> decoded;
    {
        OggVorbis_File file;
        ASSERT_EQ(ov_fopen(path.c_str(), &file), 0);
        char chunk[4096];
        int bitstream = 0;
        long got;
        while ((got = ov_read(&file, chunk, sizeof chunk, 0, 2, 1, &bitstream)) > 0)
            decoded.insert(decoded.end(), reinterpret_cast<int16_t *>(chunk), reinterpret_cast<int16_t *>(chunk + got));
        ov_clear(&file);
    }
    ASSERT_GT(decoded.size() * 2, SoundSystem::StreamBufferSize);

    SoundHandle music(m_system);
    ASSERT_TRUE(music.Load(path, true));
    ASSERT_TRUE(SoundInternals::Of(*music.Get()).decoder);
    music.Play();
    const auto out = PlayFor(decoded.size() / 2 * 2 + 5000);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], decoded[i % decoded.size()]) << "sample " << i;
}
