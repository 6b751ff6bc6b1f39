/*
 * Tests SoundSystem on the EngineTest fixture, whose ManualOutput is pulled by the test, and on an
 * output that never starts. Internal state is read through SoundInternals: the sound's
 * AudioBuffer, plus its decoder, which marks a streamed sound. The tests cover how float volume,
 * pan and frequency become device units under category volumes, and the split between static and
 * streamed sounds. They also cover duplicates of one file under another letter case, play, pause
 * and stop, a single message for each bad file, growth of the sound list, SoundHandle lifetime,
 * and running without a device.
 */
#include "soundtest.h"

#include "soundsystem_p.h"
#include "volumecurve.h"

#include <cmath>
#include <filesystem>

using namespace installer;
using soundtest::EngineTest;

namespace {

// Null for a sound that has no buffer, such as one loaded from an unplayable file.
const AudioBuffer *BufferOf(Sound *sound) { return SoundInternals::Of(*sound).buffer.get(); }
// A sound counts as streamed exactly when it holds a decoder.
bool Streamed(Sound *sound) { return SoundInternals::Of(*sound).decoder != nullptr; }

// An output that has no device behind it.
class NoDevice : public AudioOutput {
public:
    // Start fails, so Init leaves the system without a device.
    bool Start(MixFunction) override { return false; }
    void Stop() override {}
    void Lock() override {}
    void Unlock() override {}
};

} // namespace

using SoundEngine = EngineTest;

// The effective level is volume × category, capped at full volume. A volume of 0.5 and a category
// of 0.5 both give -512 (level 128 on the curve), 0.25 gives -1093 (level 64), and 2.0 is capped
// to 0.
TEST_F(SoundEngine, VolumeFollowsTheCurveAndReadsBack)
{
    struct Case {
        float volume, category;
        int32_t attenuation;
    };
    const Case cases[] = {
        {1.0f, 1.0f, 0},          {0.0f, 1.0f, -10000}, {1.0f, 0.0f, -10000}, {0.5f, 1.0f, -512},
        {0.25f, 1.0f, -1093},     {1.0f, 0.5f, -512},   {2.0f, 1.0f, 0}, // above 1 is full volume
    };
    const auto path = Wav("steady.wav", soundtest::ConstantPcm(1000, 16000, -16000));
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.volume << " x " << c.category);
        m_system.SetCategoryVolume(c.category, 0);
        Sound *sound = m_system.CreateSound(path, 0);
        sound->SetVolume(c.volume);
        ASSERT_NE(BufferOf(sound), nullptr);
        EXPECT_EQ(BufferOf(sound)->GetVolume(), c.attenuation);

        // Measured on the output: the attenuation in hundredths of a decibel.
        sound->Play(true);
        const auto out = Pull(64);
        // Frame 20 is checked, with the same gain rule as the mixer; for example -512 gives
        // 10^-0.256 ≈ 0.555, so about 8874 from 16000.
        const double gain = c.attenuation <= -10000 ? 0.0 : std::pow(10.0, c.attenuation / 2000.0);
        EXPECT_NEAR(out[40], 16000 * gain, 1.0);
        EXPECT_NEAR(out[41], -16000 * gain, 1.0);

        // The getter inverts the setter to the curve's step.
        if (c.category > 0.0f && c.volume <= 1.0f) {
            EXPECT_NEAR(sound->GetVolume(), c.volume, 1.01f / 255 / c.category);
        }
        m_system.DestroySound(sound);
    }
}

// Changing a category's volume recomputes the attenuation of every sound in that category that
// already exists. Category 2 counts as 0 until it is set, so other is silent until then.
TEST_F(SoundEngine, CategoryVolumeReappliesToEverySound)
{
    const auto path = Wav("steady.wav", soundtest::ConstantPcm(100, 1000, 1000));
    Sound *a = m_system.CreateSound(path, 0);
    Sound *b = m_system.CreateSound(path, 0);
    Sound *other = m_system.CreateSound(Wav("other.wav", soundtest::ConstantPcm(100, 1000, 1000)), 2);
    m_system.SetCategoryVolume(0.0f, 0);
    EXPECT_EQ(BufferOf(a)->GetVolume(), -10000);
    EXPECT_EQ(BufferOf(b)->GetVolume(), -10000);
    EXPECT_EQ(BufferOf(other)->GetVolume(), -10000);  // category 2 was never set: 0
    m_system.SetCategoryVolume(1.0f, 2);
    EXPECT_EQ(BufferOf(other)->GetVolume(), 0);
    // The volume of a was never set yet reads 1.0, because with category 0 the getter returns the
    // stored value instead of inverting the attenuation.
    EXPECT_EQ(a->GetVolume(), 1.0f);  // with a category volume of 0 the recorded volume stands
}

TEST_F(SoundEngine, PanMovesTheSoundAndReadsBack)
{
    struct Case {
        float pan;
        int32_t devicePan;
    };
    // |pan| maps through the curve on the level of 1 - |pan|, and the sign is kept: 0.5 uses 0.5
    // and gives 512, while -0.75 uses 0.25 (level 64) and gives -1093.
    const Case cases[] = {{1.0f, 10000}, {-1.0f, -10000}, {0.0f, 0}, {0.5f, 512}, {-0.75f, 1093 * -1}};
    const auto path = Wav("steady.wav", soundtest::ConstantPcm(1000, 16000, 16000));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pan);
        Sound *sound = m_system.CreateSound(path, 0);
        sound->SetPan(c.pan);
        EXPECT_EQ(BufferOf(sound)->GetPan(), c.devicePan);
        sound->Play(true);
        const auto out = Pull(8);
        // Positive pan quietens the left side and negative pan the right, each by 10^(-|pan| /
        // 2000), as measured at frame 2.
        const double quiet = std::abs(c.devicePan) >= 10000 ? 0.0 : std::pow(10.0, -std::abs(c.devicePan) / 2000.0);
        EXPECT_NEAR(out[4], 16000 * (c.devicePan > 0 ? quiet : 1.0), 1.0);  // left
        EXPECT_NEAR(out[5], 16000 * (c.devicePan < 0 ? quiet : 1.0), 1.0);  // right
        EXPECT_NEAR(sound->GetPan(), c.pan, 1.01f / 255);
        m_system.DestroySound(sound);
    }
}

TEST_F(SoundEngine, FrequencyIsAFactorOf44100HeldInRange)
{
    struct Case {
        float factor;
        uint32_t hz;
    };
    // The factor is multiplied by 44100 and held within 100..100000 Hz. So 3.0 (132300) becomes
    // 100000, and a tiny, negative or NaN factor becomes 100. The getter returns hz / 44100, so it
    // reads back the clamped value.
    const Case cases[] = {{1.0f, 44100}, {0.5f, 22050}, {3.0f, 100000}, {0.001f, 100}, {-1.0f, 100}, {NAN, 100}};
    const auto path = Wav("counter.wav", soundtest::CounterPcm(30000));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.factor);
        Sound *sound = m_system.CreateSound(path, 0);
        sound->SetFrequency(c.factor);
        EXPECT_EQ(BufferOf(sound)->GetFrequency(), c.hz);
        EXPECT_FLOAT_EQ(sound->GetFrequency(), c.hz / 44100.0f);
        m_system.DestroySound(sound);
    }
    // Measured: at half the rate the counter rises by one every second output frame.
    Sound *sound = m_system.CreateSound(path, 0);
    sound->SetFrequency(0.5f);
    sound->Play(false);
    const auto out = Pull(1000);
    // At half rate, output frame 998 carries source frame 499.
    EXPECT_EQ(out[2 * 998], 499);
}

TEST_F(SoundEngine, ShortSoundsAreStaticLongOnesStream)
{
    struct Case {
        size_t bytes;
        int category;
        bool streamed;
    };
    // 1048576 bytes still loads as a static buffer of exactly that size, and 4 bytes more switches
    // to streaming with a buffer of StreamBufferSize. Category 1 streams at any size.
    const Case cases[] = {
        {1048576, 0, false},
        {1048576 + 4, 0, true},  // one stereo frame more
        {4000, 1, true},         // category 1 always streams
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes);
        Sound *sound = m_system.CreateSound(Wav("s" + std::to_string(c.bytes) + ".wav", soundtest::CounterPcm(c.bytes / 4)),
                                            c.category);
        ASSERT_NE(BufferOf(sound), nullptr);
        EXPECT_EQ(Streamed(sound), c.streamed);
        EXPECT_EQ(BufferOf(sound)->Size(), c.streamed ? SoundSystem::StreamBufferSize : c.bytes);
    }
}

// Loading the file under a differently cased name yields a new Sound that takes the first one's
// name, sample memory, category (2, even though 0 was asked for) and volume, while keeping its own
// play state.
TEST_F(SoundEngine, SameFileInAnotherCaseIsADuplicateSharingSamples)
{
    const auto path = Wav("Click.wav", soundtest::CounterPcm(500));
    std::filesystem::copy_file(path, m_dir / "click.WAV");
    Sound *first = m_system.CreateSound(path, 2);
    first->SetVolume(0.5f);
    Sound *second = m_system.CreateSound(m_dir / "click.WAV", 0);
    ASSERT_NE(second, first);
    EXPECT_EQ(second->Name(), first->Name());  // the duplicate keeps the first one's name
    EXPECT_EQ(BufferOf(second)->Samples(), BufferOf(first)->Samples());
    EXPECT_EQ(SoundInternals::Of(*second).category, 2);
    EXPECT_FLOAT_EQ(second->GetVolume(), first->GetVolume());

    // Each plays on its own: stopping one leaves the other playing.
    first->Play(true);
    second->Play(true);
    Pull(10);
    first->Stop();
    EXPECT_FALSE(first->IsPlaying());
    EXPECT_TRUE(second->IsPlaying());
}

// Counter frame n carries n on the left. After 100 frames, pause gives silence and Play resumes at
// frame 100, whereas Stop rewinds to frame 0.
TEST_F(SoundEngine, PauseKeepsThePlaceStopGoesBackToTheStart)
{
    Sound *sound = m_system.CreateSound(Wav("counter.wav", soundtest::CounterPcm(5000)), 0);
    sound->Play(false);
    Pull(100);
    sound->Pause();
    EXPECT_FALSE(sound->IsPlaying());
    EXPECT_EQ(Pull(1)[0], 0);  // paused: silence
    sound->Play(false);
    EXPECT_EQ(Pull(1)[0], 100);
    sound->Stop();
    sound->Play(false);
    EXPECT_EQ(Pull(1)[0], 0);
    EXPECT_EQ(Pull(1)[0], 1);
}

TEST_F(SoundEngine, AStaticSoundThatEndsStopsPlaying)
{
    // Pulling 60 frames runs past the sound's 50, so it ends without a looping flag.
    Sound *sound = m_system.CreateSound(Wav("short.wav", soundtest::CounterPcm(50)), 0);
    sound->Play(false);
    EXPECT_TRUE(sound->IsPlaying());
    Pull(60);
    EXPECT_FALSE(sound->IsPlaying());
}

TEST_F(SoundEngine, UnplayableFilesShowTheBoxOnceAndStayWithoutBuffer)
{
    const std::string names[] = {
        m_dir.Write("garbage.ogg", "not an ogg file at all, just words"),
        m_dir.Write("garbage.wav", "RIFF"),
        m_dir.Write("tune.mp3", "ID3"),
        m_dir.Write("noextension", "x"),
        m_dir / "missing.ogg",
    };
    // Every unreadable, truncated, unsupported or missing file still yields a Sound and exactly
    // one message, with the path as its text. Without a buffer, Play does nothing, but the volume
    // is still stored and read back.
    for (const auto &name : names) {
        SCOPED_TRACE(name);
        m_messages.clear();
        Sound *sound = m_system.CreateSound(name, 0);
        ASSERT_NE(sound, nullptr);
        ASSERT_EQ(m_messages.size(), 1u);
        EXPECT_EQ(m_messages[0].text, name);
        EXPECT_EQ(m_messages[0].caption, "sound file is bad");
        EXPECT_EQ(BufferOf(sound), nullptr);
        sound->Play(true);
        sound->SetVolume(0.25f);
        EXPECT_FALSE(sound->IsPlaying());
        EXPECT_EQ(sound->GetVolume(), 0.25f);
        EXPECT_EQ(sound->GetFrequency(), 100.0f);
        m_system.DestroySound(sound);
    }
    // A WAV whose format the device cannot play: no buffer, and no box.
    m_messages.clear();
    // The WAV parses, but its 24-bit format is refused when the buffer is created, so no message
    // is shown; an empty path gives no Sound at all.
    Sound *sound = m_system.CreateSound(Wav("24bit.wav", std::vector<uint8_t>(600, 1), {2, 44100, 24}), 0);
    EXPECT_EQ(BufferOf(sound), nullptr);
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(m_system.CreateSound("", 0), nullptr);
}

TEST_F(SoundEngine, ListReusesEmptyEntriesAndGrowsByHalf)
{
    // Exactly 100 creations leave a capacity of 100. A freed entry is reused before the list
    // grows, and growth adds half: 101 entries raise the capacity to 150, and 151 raise it to 225.
    const auto path = Wav("tiny.wav", soundtest::CounterPcm(4));
    std::vector<Sound *> sounds;
    for (int i = 0; i < 100; ++i)
        sounds.push_back(m_system.CreateSound(path, 0));
    EXPECT_EQ(m_system.ListCapacity(), 100u);
    m_system.DestroySound(sounds[10]);
    m_system.CreateSound(path, 0);
    EXPECT_EQ(m_system.ListCount(), 100u);  // the empty entry was reused
    m_system.CreateSound(path, 0);
    EXPECT_EQ(m_system.ListCount(), 101u);
    EXPECT_EQ(m_system.ListCapacity(), 150u);
    for (int i = 0; i < 50; ++i)
        m_system.CreateSound(path, 0);
    EXPECT_EQ(m_system.ListCapacity(), 225u);

    m_system.DestroySound(sounds[20]);
    // FindSound returns the earliest entry for the path, which is sounds[0].
    m_system.DestroySound(sounds[20]);  // no longer in the list: left alone
    EXPECT_EQ(m_system.FindSound(path), sounds[0]);
    EXPECT_EQ(m_system.FindSound(m_dir / "other.wav"), nullptr);
}

TEST_F(SoundEngine, HandleLoadsOnlyExistingFilesAndReleasesItsSound)
{
    // A missing file makes Load fail without a message and leaves Get null, so Play has nothing to
    // act on.
    SoundHandle missing(m_system);
    EXPECT_FALSE(missing.Load(m_dir / "missing.ogg", true));
    EXPECT_EQ(missing.Get(), nullptr);
    missing.Play();  // nothing
    EXPECT_TRUE(m_messages.empty());

    const auto path = Wav("loop.wav", soundtest::CounterPcm(10));
    {
        SoundHandle music(m_system);
        ASSERT_TRUE(music.Load(path, true));
        music.Play();
        EXPECT_EQ(Pull(25)[2 * 24], 4);  // looped: 0..9, 0..9, 0..4
        EXPECT_EQ(m_system.FindSound(path), music.Get());
    }
    // The handle's destructor destroys its sound, so the path is no longer found.
    EXPECT_EQ(m_system.FindSound(path), nullptr);  // the handle's end destroyed it

    SoundHandle bad(m_system);
    // An existing but unplayable file still makes Load succeed, and shows its one message.
    EXPECT_TRUE(bad.Load(m_dir.Write("bad.ogg", "junk"), false));  // true though unplayable
    EXPECT_EQ(m_messages.size(), 1u);
}

TEST(SoundEngineWithoutDevice, EverythingWorksSilently)
{
    testsupport::TempDir dir;
    const auto path = dir / "steady.wav";
    ASSERT_TRUE(soundsamples::WriteWav(path, {}, soundtest::ConstantPcm(100, 1000, 1000)));
    int messages = 0;
    SoundSystem system;
    // With no device, nothing is decoded, so a bad file raises no message; pan is still stored and
    // read back, and every call completes.
    system.Init(std::make_unique<NoDevice>(), [&](const std::string &, const std::string &) { ++messages; });
    EXPECT_FALSE(system.HasDevice());
    system.SetCategoryVolume(1.0f, 0);
    SoundHandle handle(system);
    ASSERT_TRUE(handle.Load(path, true));
    handle.Play();
    EXPECT_FALSE(handle.Get()->IsPlaying());
    handle.Get()->SetPan(-1.0f);
    EXPECT_EQ(handle.Get()->GetPan(), -1.0f);
    Sound *bad = system.CreateSound(dir.Write("bad.ogg", "junk"), 0);
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(messages, 0);  // nothing is loaded without a device, so nothing is shown
    handle.Stop();
    handle.Release();
    system.DestroySound(bad);
    system.RefillStreams();
}

// A second Shutdown is harmless. Shutdown empties the list, so the handle released afterwards
// finds nothing to destroy.
TEST(SoundEngineWithoutDevice, ShutdownTwiceAndHandlesAfterIt)
{
    testsupport::TempDir dir;
    const auto path = dir / "steady.wav";
    ASSERT_TRUE(soundsamples::WriteWav(path, {}, soundtest::ConstantPcm(100, 1000, 1000)));
    SoundSystem system;
    system.Init(std::make_unique<ManualOutput>(), {});
    SoundHandle handle(system);
    ASSERT_TRUE(handle.Load(path, false));
    system.Shutdown();
    system.Shutdown();
    handle.Release();  // its sound went with the list: left alone
    EXPECT_EQ(system.ListCount(), 0u);
}
