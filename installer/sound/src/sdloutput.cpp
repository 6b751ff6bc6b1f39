/*
 * Plays the engine's mix through an SDL audio device. Start opens a 44.1 kHz, stereo, 16-bit
 * device whose callback passes each SDL buffer to the stored mix function. Stop closes the device
 * and releases the audio subsystem. Lock and Unlock take the device lock, so state the callback
 * reads can be changed between callbacks.
 */
#include "sound/audiooutput.h"

#include <SDL.h>

namespace installer {

namespace {

class SdlOutput : public AudioOutput {
public:
    ~SdlOutput() override { Stop(); }

    bool Start(MixFunction mix) override
    {
        Stop();
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return false;
        m_mix = std::move(mix);
        SDL_AudioSpec want{};
        want.freq = 44100;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = 1024;
        want.callback = &SdlOutput::Callback;
        want.userdata = this;
        // No changes allowed: SDL converts to whatever the hardware takes.
        m_device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
        if (m_device == 0) {
            // This balances the SDL_InitSubSystem above, as Stop does.
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            m_mix = nullptr;
            return false;
        }
        SDL_PauseAudioDevice(m_device, 0);
        return true;
    }

    void Stop() override
    {
        if (m_device == 0)
            return;
        SDL_CloseAudioDevice(m_device);  // waits for the callback to finish
        m_device = 0;
        // The mix function is cleared only after the device is closed, so a running callback never
        // finds it empty.
        m_mix = nullptr;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    // SDL's device lock is recursive and is the one the callback runs under.
    void Lock() override
    {
        if (m_device != 0)
            SDL_LockAudioDevice(m_device);
    }
    void Unlock() override
    {
        if (m_device != 0)
            SDL_UnlockAudioDevice(m_device);
    }

private:
    static void SDLCALL Callback(void *userdata, Uint8 *stream, int len)
    {
        auto *self = static_cast<SdlOutput *>(userdata);
        // SDL's len is in bytes and a frame is two 16-bit samples, so 4096 bytes are 1024 frames.
        self->m_mix(reinterpret_cast<int16_t *>(stream), static_cast<size_t>(len) / 4);
    }

    SDL_AudioDeviceID m_device = 0;
    MixFunction m_mix;
};

} // namespace

std::unique_ptr<AudioOutput> CreateSdlOutput() { return std::make_unique<SdlOutput>(); }

} // namespace installer
