// The installer's threads on one engine: a worker that makes and frees sounds while the stream
// thread refills them and the output mixes them. Run under ThreadSanitizer (preset "tsan").
#include "soundtest.h"

#include "testsupport/scopedenv.h"

#include <atomic>
#include <cstdlib>
#include <thread>

using namespace installer;

namespace {

struct Files {
    testsupport::TempDir dir{"kestrune-sound-threads"};
    std::string stream = dir / "stream.wav";
    std::string shortStream = dir / "short.wav";
    std::string click = dir / "click.wav";
    Files()
    {
        EXPECT_TRUE(soundsamples::WriteWav(stream, {}, soundtest::CounterPcm(270000)));
        EXPECT_TRUE(soundsamples::WriteWav(shortStream, {}, soundtest::CounterPcm(3000)));
        EXPECT_TRUE(soundsamples::WriteWav(click, {}, soundtest::CounterPcm(500)));
    }
};

// The worker frees what it made, while the user-interface side plays, pauses and sets volumes.
void Exercise(SoundSystem &system, const Files &files)
{
    std::atomic<bool> workerDone{false};
    std::thread worker([&] {
        for (int round = 0; round < 30; ++round) {
            Sound *music = system.CreateSound(files.stream, 0);
            Sound *loop = system.CreateSound(files.shortStream, 1);
            Sound *click = system.CreateSound(files.click, 0);
            music->Play(round % 2 == 0);
            loop->Play(true);
            click->Play(false);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            music->SetVolume(0.5f);
            music->Pause();
            music->Play(true);
            system.DestroySound(music);  // while the stream thread may be refilling it
            system.DestroySound(loop);
            system.DestroySound(click);
        }
        workerDone = true;
    });
    SoundHandle handle(system);
    handle.Load(files.stream, true);
    handle.Play();
    while (!workerDone) {
        system.SetCategoryVolume(0.8f, 0);
        if (Sound *found = system.FindSound(files.click))
            (void)found;  // may be freed the next moment: only the address is used
        handle.Get()->SetPan(-0.5f);
        (void)handle.Get()->IsPlaying();
        Sound *copy = system.CreateSound(files.stream, 0);  // a duplicate while the worker runs
        system.DestroySound(copy);
    }
    worker.join();
    // What the threads did is what was asked: every sound the worker or the copies made is gone,
    // and the handle's looping music, never freed, still plays.
    EXPECT_EQ(system.FindSound(files.click), nullptr);
    EXPECT_EQ(system.FindSound(files.shortStream), nullptr);
    EXPECT_EQ(system.FindSound(files.stream), handle.Get());
    EXPECT_TRUE(handle.Get()->IsPlaying());
    handle.Release();
}

} // namespace

TEST(SoundThreads, WorkerFreesSoundsWhileStreamingAndMixing)
{
    Files files;
    auto output = std::make_unique<ManualOutput>();
    ManualOutput *manual = output.get();
    SoundSystem system;
    system.Init(std::move(output), {}, std::chrono::milliseconds(1));
    system.SetCategoryVolume(1.0f, 0);
    system.SetCategoryVolume(1.0f, 1);

    std::atomic<bool> stop{false};
    std::atomic<bool> heard{false};
    std::thread device([&] {
        std::vector<int16_t> out(512 * 2);
        while (!stop) {
            manual->Pull(out.data(), 512);  // faster than real time: many laps of the ring
            for (const int16_t sample : out)
                heard = heard || sample != 0;
            std::this_thread::yield();
        }
    });
    Exercise(system, files);
    stop = true;
    device.join();
    EXPECT_TRUE(heard) << "the mixer put out nothing but silence";
    system.Shutdown();
}

TEST(SoundThreads, SameUnderTheSdlDeviceLock)
{
    Files files;
    SoundSystem system;
    {
        // SDL reads these when it opens the device.
        const testsupport::ScopedEnv driver("SDL_AUDIODRIVER", "disk");
        const testsupport::ScopedEnv file("SDL_DISKAUDIOFILE", "/dev/null");
        const testsupport::ScopedEnv delay("SDL_DISKAUDIODELAY", "1");
        system.Init(CreateSdlOutput(), {}, std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(system.HasDevice());
    system.SetCategoryVolume(1.0f, 0);
    system.SetCategoryVolume(1.0f, 1);
    Exercise(system, files);
}
