// The installer's sound engine: a list of sounds mixed into one output, short sounds held decoded,
// long ones streamed through a 1 MiB ring that a background thread refills every 250 ms.
//
// Every call may come from any of the installer's threads: each one runs under the output's lock,
// the lock the mixing runs under, so the stream thread, the mixer and the callers never see a
// sound half changed or half destroyed.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace installer {

class AudioOutput;
class DeviceLock;
class Sound;
class SoundSystem;

// The abstract sound: every operation does nothing by default.
class SoundBase {
public:
    virtual ~SoundBase() = default;
    virtual void Load() {}
    virtual void ReleaseBuffer() {}
    virtual void Play(bool loop) { (void)loop; }
    virtual void Pause() {}
    virtual void Stop() {}
    virtual void SetVolume(float volume) { m_volume = volume; }
    virtual void SetFrequency(float factor) { (void)factor; }
    virtual void SetPan(float pan) { m_pan = pan; }
    virtual SoundBase *Duplicate() { return this; }
    virtual float GetFrequency() { return 0.0f; }
    virtual float GetVolume() { return m_volume; }
    virtual float GetPan() { return m_pan; }
    virtual bool IsPlaying() { return false; }
    virtual void Refill() {}

protected:
    float m_volume = 1.0f;
    float m_pan = 0.0f;
};

// One playing instance of a sound file. Made, found and destroyed through its SoundSystem.
class Sound : public SoundBase {
public:
    ~Sound() override;
    Sound(const Sound &) = delete;
    Sound &operator=(const Sound &) = delete;

    // (Re)creates the device buffer from the file; shows "sound file is bad" for a file that
    // cannot be decoded. Does nothing without a device.
    void Load() override;
    void ReleaseBuffer() override;
    void Play(bool loop) override;
    // Stops where it is; the next Play continues from there.
    void Pause() override;
    // Stops and goes back to the start.
    void Stop() override;
    // 0 (silent) to 1, times the category's volume.
    void SetVolume(float volume) override;
    // The playback rate as a factor of 44,100 Hz, held within 100 Hz and 100,000 Hz.
    void SetFrequency(float factor) override;
    // -1 (left) to 1 (right).
    void SetPan(float pan) override;
    // A new sound in the list that plays the same file; a static sound shares its samples.
    Sound *Duplicate() override;
    float GetFrequency() override;
    float GetVolume() override;
    float GetPan() override;
    bool IsPlaying() override;
    // Writes the next decoded data into the part of the ring that has played.
    void Refill() override;

    const std::string &FileName() const;
    const std::string &Name() const;

private:
    friend class SoundSystem;
    friend struct SoundInternals;
    struct Private;
    Sound(SoundSystem &system, const std::string &fileName, int category);
    std::unique_ptr<Private> d;
};

class SoundSystem {
public:
    // Shows a message box: text, caption.
    using MessageFunction = std::function<void(const std::string &text, const std::string &caption)>;
    static constexpr int Categories = 4;
    static constexpr uint32_t StreamBufferSize = 1048576;
    static constexpr std::chrono::milliseconds RefillInterval{250};

    SoundSystem();
    ~SoundSystem();
    SoundSystem(const SoundSystem &) = delete;
    SoundSystem &operator=(const SoundSystem &) = delete;

    // Starts the output (CreateSdlOutput: the default SDL audio device); `showMessage` says what
    // goes wrong with a sound. Without a usable output the engine runs silent: sounds exist without
    // buffers and play nothing. `refillInterval` 0 starts no stream thread (the caller refills with
    // RefillStreams).
    void Init(std::unique_ptr<AudioOutput> output, MessageFunction showMessage,
              std::chrono::milliseconds refillInterval = RefillInterval);
    // Stops the stream thread, destroys every sound and closes the device.
    void Shutdown();
    bool HasDevice() const;

    // A new sound for the file (a duplicate of a sound of the same name, any letter case), or none
    // for an empty name.
    Sound *CreateSound(const std::string &fileName, int category);
    // Removes the sound from the list and destroys it; a sound not in the list is left alone.
    void DestroySound(Sound *sound);
    Sound *FindSound(const std::string &name);
    // A category's volume factor (0 until set) for every sound of it; categories 0 to 3.
    void SetCategoryVolume(float volume, int category);
    // One pass of the stream thread: refills every streaming sound.
    void RefillStreams();

    // How many entries the list has (empty ones included) and room for.
    size_t ListCount() const;
    size_t ListCapacity() const;

private:
    friend class Sound;
    friend class DeviceLock;
    struct Private;
    std::unique_ptr<Private> d;
};

// A global slot that holds one sound and the loop flag to play it with.
class SoundHandle {
public:
    explicit SoundHandle(SoundSystem &system);
    ~SoundHandle();
    SoundHandle(const SoundHandle &) = delete;
    SoundHandle &operator=(const SoundHandle &) = delete;

    // False, changing nothing, when the file does not exist; else makes the sound (category 0) and
    // returns true, also when the file then proves unplayable.
    bool Load(const std::string &fileName, bool loop);
    void Play();
    void Stop();
    void Release();
    Sound *Get() const { return m_sound; }

private:
    SoundSystem &m_system;
    Sound *m_sound = nullptr;
    bool m_loop = false;
};

} // namespace installer
