/*
 * Drives one mixer buffer per Sound. Load decodes the file outside the device lock. Data that fits
 * the ring goes into a buffer of its own size and the decoder is dropped, unless the category is
 * 1. Otherwise a ring of StreamBufferSize is filled and the decoder is kept for streaming. While
 * streaming, Refill writes new data behind the play cursor and stops a non-looping sound at its
 * end. Each method that touches the buffer or the shared fields holds DeviceLock, and volume and
 * pan pass through 0..255 levels to attenuations.
 */
#include "soundsystem_p.h"
#include "volumecurve.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace installer {

namespace {

constexpr uint32_t RingSize = SoundSystem::StreamBufferSize;
constexpr float BaseRate = 44100.0f;

// NaN gives 0, as zero does.
float Sign(float x) { return x > 0.0f ? 1.0f : x < 0.0f ? -1.0f : 0.0f; }

// Example: 0.5 × 255 = 127.5 rounds to 128, and values above 255 become 255.
int32_t Level(float x)
{
    if (!(x >= 0.0f))
        return 0;  // also NaN
    return NearestInt(std::min(x, 255.0f));
}

} // namespace

void Sound::Private::FillRing(size_t offset, size_t length)
{
    // Example: with a ring of 100, offset 90 and length 30, 10 bytes go to 90..99 and the other 20
    // to 0..19.
    const size_t first = std::min(length, buffer->Size() - offset);
    decoder->Read(buffer->Data() + offset, first, looping);
    if (length > first)
        decoder->Read(buffer->Data(), length - first, looping);
    filledLooping = looping;
}

Sound::Sound(SoundSystem &system, const std::string &fileName, int category)
    : d(std::make_unique<Private>(system, fileName, category))
{
}

Sound::~Sound()
{
    {
        // The buffer leaves the mixer under the lock; the decoder is ours alone by now.
        DeviceLock lock(*d->system.d);
        d->buffer.reset();
    }
    d->decoder.reset();
}

const std::string &Sound::FileName() const { return d->fileName; }
const std::string &Sound::Name() const { return d->name; }

void Sound::Load()
{
    SoundSystem::Private &system = *d->system.d;
    // Without a device no buffer is made, and the sound stays silent.
    if (d->fileName.empty() || !d->system.HasDevice())
        return;
    // Decode before taking the lock, so the mixing never waits on the file.
    auto decoder = CreateSoundDecoder(d->fileName);
    if (!decoder || decoder->Open(d->fileName) != SoundDecoder::OpenOk) {
        if (system.showMessage)
            system.showMessage(d->fileName, "sound file is bad");
        return;
    }
    bool looping;
    int category;
    {
        DeviceLock lock(system);
        // Play writes these fields under the lock.
        looping = d->looping;
        category = d->category;
    }
    // Category 1 always streams, whatever its size.
    const bool streamed = decoder->DataSize() > RingSize || category == 1;
    const size_t size = streamed ? RingSize : static_cast<size_t>(decoder->DataSize());
    auto buffer = system.mixer.CreateBuffer(decoder->Format(), size);  // only reads the format
    if (buffer)
        decoder->Read(buffer->Data(), size, looping);

    DeviceLock lock(system);
    if (d->buffer)
        d->buffer->Stop();
    d->buffer = std::move(buffer);
    if (d->buffer)
        system.mixer.Attach(*d->buffer);
    // A fully buffered sound drops its decoder, because all of its data is already in the buffer.
    d->decoder.reset();
    d->streaming = false;
    d->playing = false;
    d->filledLooping = looping;
    if (!d->buffer) {
        d->bytesWritten = 0;
        return;
    }
    d->bytesWritten = size;
    if (streamed)
        d->decoder = std::move(decoder);
    // Applies the stored volume and the category volume to the new buffer. SetVolume takes the
    // lock again, which the recursive locks allow.
    SetVolume(m_volume);
}

void Sound::ReleaseBuffer()
{
    DeviceLock lock(*d->system.d);
    d->buffer.reset();
    d->streaming = false;
    d->playing = false;
}

void Sound::Play(bool loop)
{
    DeviceLock lock(*d->system.d);
    d->looping = loop;
    if (!d->buffer)
        return;
    // A ring still untouched since it was filled was decoded with the old loop flag: with a sound
    // shorter than the ring, looping would begin with silence.
    if (d->decoder && d->filledLooping != loop && d->bytesWritten == RingSize && d->buffer->GetCurrentPosition() == 0) {
        d->decoder->Rewind();
        d->FillRing(0, RingSize);
    }
    // A streamed ring always plays looped. Refill finds the end of the data and stops it.
    d->buffer->Play(loop || d->decoder != nullptr);
    d->playing = true;
    if (d->decoder)
        d->streaming = true;
}

void Sound::Pause()
{
    DeviceLock lock(*d->system.d);
    d->streaming = false;
    if (d->buffer)
        d->buffer->Stop();
    d->playing = false;
}

void Sound::Stop()
{
    DeviceLock lock(*d->system.d);
    d->streaming = false;
    if (d->buffer) {
        d->buffer->Stop();
        d->buffer->SetCurrentPosition(0);
        // The ring is refilled from the start of the data, so the next Play begins there.
        if (d->decoder) {
            d->bytesWritten = 0;
            d->decoder->Rewind();
            d->FillRing(0, RingSize);
            d->bytesWritten = RingSize;
        }
    }
    d->playing = false;
}

void Sound::SetVolume(float volume)
{
    DeviceLock lock(*d->system.d);
    m_volume = volume;
    if (!d->buffer)
        return;
    const float category = d->system.d->categoryVolumes[static_cast<size_t>(d->category)];
    // Example: volume 0.5 with a category volume of 1 gives level 128 and an attenuation of -512.
    d->buffer->SetVolume(LevelToAttenuation(Level(volume * category * 255.0f)));
}

void Sound::SetFrequency(float factor)
{
    DeviceLock lock(*d->system.d);
    if (!d->buffer)
        return;
    float hz = factor * BaseRate;
    // Below 100 Hz (NaN included) becomes 100 Hz, and above 100000 becomes 100000. Example: factor
    // 0.5 gives 22050.
    if (!(hz >= 100.0f))
        hz = 100.0f;
    d->buffer->SetFrequency(static_cast<uint32_t>(NearestInt(std::min(hz, 100000.0f))));
}

void Sound::SetPan(float pan)
{
    DeviceLock lock(*d->system.d);
    m_pan = pan;
    if (!d->buffer)
        return;
    const int32_t level = Level((1.0f - std::fabs(pan)) * 255.0f);
    // The buffer pan takes the sign of pan and has the attenuation of level as its size. Pan 0.5
    // gives level 128 and 512, pan -0.5 gives -512, and pan 0 gives 0.
    d->buffer->SetPan(static_cast<int32_t>(-Sign(pan)) * LevelToAttenuation(level));
}

Sound *Sound::Duplicate()
{
    SoundSystem::Private &system = *d->system.d;
    std::unique_ptr<Sound> copy;
    bool load = false;
    {
        DeviceLock lock(system);
        std::tie(copy, load) = system.MakeDuplicate(*this);
    }
    if (load)
        copy->Load();
    DeviceLock lock(system);
    return system.Insert(std::move(copy));
}

float Sound::GetFrequency()
{
    DeviceLock lock(*d->system.d);
    if (!d->buffer)
        return 100.0f;
    return static_cast<float>(d->buffer->GetFrequency()) / BaseRate;
}

float Sound::GetVolume()
{
    DeviceLock lock(*d->system.d);
    if (!d->buffer)
        return m_volume;
    const float category = d->system.d->categoryVolumes[static_cast<size_t>(d->category)];
    // With a category volume of 0 every volume sounds the same: the recorded one stands.
    if (category > 0.0f)
        m_volume = static_cast<float>(AttenuationToLevel(d->buffer->GetVolume())) / 255.0f / category;
    return m_volume;
}

float Sound::GetPan()
{
    DeviceLock lock(*d->system.d);
    if (!d->buffer)
        return m_pan;
    const int32_t pan = d->buffer->GetPan();
    const int32_t level = AttenuationToLevel(-std::abs(pan));
    // Example: buffer pan 512 gives level 128 and pan 1 - 128/255, about 0.498.
    m_pan = Sign(static_cast<float>(pan)) * (1.0f - static_cast<float>(level) / 255.0f);
    return m_pan;
}

bool Sound::IsPlaying()
{
    DeviceLock lock(*d->system.d);
    if (!d->buffer || !d->playing)
        return false;
    // Refreshes the cached flag from the buffer.
    d->playing = d->buffer->IsPlaying();
    return d->playing;
}

void Sound::Refill()
{
    DeviceLock lock(*d->system.d);
    if (!d->buffer || !d->decoder)
        return;
    const uint64_t play = d->buffer->GetCurrentPosition();
    const uint64_t write = d->bytesWritten % RingSize;
    // Equal cursors count as no room. Example: ring of 100, bytesWritten 250, play 30. Then write
    // is 50, free is 80 and played is 230, the data byte that position 30 holds.
    const uint64_t free = write <= play ? play - write : play + RingSize - write;
    if (free == 0)
        return;
    // Where the play cursor is in the sound's data, from the ring as it was before this refill.
    const uint64_t played = d->bytesWritten + play - write - (write < play ? RingSize : 0);
    d->FillRing(static_cast<size_t>(write), static_cast<size_t>(free));
    d->bytesWritten += free;
    // Stop rewinds and refills the ring, so the sound can play again from its start.
    if (!d->looping && played >= d->decoder->DataSize())
        Stop();
}

} // namespace installer
