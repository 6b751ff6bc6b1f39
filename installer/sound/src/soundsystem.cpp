/*
 * Owns every Sound as a slot in a list and hands out raw pointers, which stay valid until
 * DestroySound or Shutdown. Init starts the output with a callback into the mixer and, for a
 * positive interval, a thread that calls Refill on streaming sounds. Shutdown stops that thread,
 * destroys the sounds and then the output. A sound created for a name already in the list is
 * duplicated instead of decoded again. The list changes only under DeviceLock, and loading happens
 * between two lock scopes.
 */
#include "soundsystem_p.h"

#include <strings.h>

namespace installer {

Sound *SoundSystem::Private::Insert(std::unique_ptr<Sound> sound)
{
    Sound *raw = sound.get();
    for (auto &entry : list) {
        if (!entry) {
            entry = std::move(sound);
            return raw;
        }
    }
    if (list.size() == capacity)
        capacity += capacity / 2;
    list.reserve(capacity);
    list.push_back(std::move(sound));
    return raw;
}

std::pair<std::unique_ptr<Sound>, bool> SoundSystem::Private::MakeDuplicate(Sound &source)
{
    const Sound::Private &from = *source.d;
    std::unique_ptr<Sound> copy(new Sound(from.system, from.fileName, from.category));
    copy->d->name = from.name;
    copy->d->looping = from.looping;
    copy->m_volume = source.m_volume;
    if (from.decoder)
        return {std::move(copy), true};  // a stream needs its own decoder and ring
    if (from.buffer) {
        copy->d->buffer = from.buffer->Duplicate();
        // The copy starts centred, without the source's pan.
        copy->d->buffer->SetPan(0);
        copy->d->bytesWritten = from.bytesWritten;
    }
    return {std::move(copy), false};
}

void SoundSystem::Private::SoundStreamThread(std::chrono::milliseconds interval)
{
    std::unique_lock guard(threadMutex);
    while (!threadStop) {
        // threadMutex is released before DeviceLock is taken, so the thread never holds both.
        guard.unlock();
        {
            DeviceLock lock(*this);
            for (auto &entry : list)
                if (entry && entry->d->streaming)
                    entry->Refill();
        }
        guard.lock();
        // The predicate lets StopStreamThread end the wait at once instead of after a full
        // interval.
        threadWake.wait_for(guard, interval, [this] { return threadStop; });
    }
}

void SoundSystem::Private::StopStreamThread()
{
    if (!streamThread.joinable())
        return;
    {
        std::lock_guard guard(threadMutex);
        threadStop = true;
    }
    threadWake.notify_all();
    streamThread.join();
    // The flag is reset after the join so that a later Init can start a new thread.
    threadStop = false;
}

SoundSystem::SoundSystem() : d(std::make_unique<Private>()) {}

SoundSystem::~SoundSystem() { Shutdown(); }

void SoundSystem::Init(std::unique_ptr<AudioOutput> output, MessageFunction showMessage,
                       std::chrono::milliseconds refillInterval)
{
    d->showMessage = std::move(showMessage);
    if (d->output)
        return;
    if (!output || !output->Start([this](int16_t *out, size_t frames) { d->mixer.Mix(out, frames); })) {
        Shutdown();  // silent from here on
        return;
    }
    {
        // Sounds made while silent have no buffer and stay so; the device only serves new ones.
        std::lock_guard guard(d->silentLock);
        // The output is set under silentLock, so this waits for any DeviceLock that holds the
        // silent lock.
        d->output = std::move(output);
    }
    // With a zero or negative interval no thread runs, and streams are refilled only through
    // RefillStreams.
    if (refillInterval.count() > 0 && !d->streamThread.joinable())
        d->streamThread = std::thread([this, refillInterval] { d->SoundStreamThread(refillInterval); });
}

void SoundSystem::Shutdown()
{
    // The thread stops first, so it cannot refill sounds that are being destroyed.
    d->StopStreamThread();
    std::vector<std::unique_ptr<Sound>> sounds;
    {
        DeviceLock lock(*d);
        sounds.swap(d->list);
        d->capacity = 100;
    }
    sounds.clear();  // each sound leaves the mixer under the lock
    if (d->output) {
        d->output->Stop();
        std::lock_guard guard(d->silentLock);
        d->output.reset();
    }
}

bool SoundSystem::HasDevice() const { return d->output != nullptr; }

Sound *SoundSystem::CreateSound(const std::string &fileName, int category)
{
    if (fileName.empty())
        return nullptr;
    // An out-of-range category falls back to 0.
    if (category < 0 || category >= Categories)
        category = 0;
    std::unique_ptr<Sound> sound;
    bool load = true;
    {
        DeviceLock lock(*d);
        // Names match without regard to case. FindSound takes the lock again, which the recursive
        // lock allows.
        if (Sound *found = FindSound(fileName))
            std::tie(sound, load) = d->MakeDuplicate(*found);
        else
            sound.reset(new Sound(*this, fileName, category));
    }
    if (load)
        sound->Load();
    DeviceLock lock(*d);
    return d->Insert(std::move(sound));
}

void SoundSystem::DestroySound(Sound *sound)
{
    if (sound == nullptr)
        return;
    std::unique_ptr<Sound> gone;
    {
        DeviceLock lock(*d);
        for (auto &entry : d->list) {
            if (entry.get() == sound) {
                // The slot is left empty for Insert to reuse. A pointer that is not in the list
                // changes nothing.
                gone = std::move(entry);
                break;
            }
        }
    }
    // Destroyed outside the walk; the sound takes the lock itself to leave the mixer.
    gone.reset();
}

Sound *SoundSystem::FindSound(const std::string &name)
{
    DeviceLock lock(*d);
    for (auto &entry : d->list)
        if (entry && ::strcasecmp(entry->d->name.c_str(), name.c_str()) == 0)
            return entry.get();
    return nullptr;
}

void SoundSystem::SetCategoryVolume(float volume, int category)
{
    if (category < 0 || category >= Categories)
        return;
    DeviceLock lock(*d);
    d->categoryVolumes[static_cast<size_t>(category)] = volume;
    for (auto it = d->list.rbegin(); it != d->list.rend(); ++it)
        if (*it)
            (*it)->SetVolume((*it)->m_volume);
}

void SoundSystem::RefillStreams()
{
    DeviceLock lock(*d);
    for (auto &entry : d->list)
        if (entry && entry->d->streaming)
            entry->Refill();
}

// The count includes empty slots.
size_t SoundSystem::ListCount() const
{
    DeviceLock lock(*d);
    return d->list.size();
}

size_t SoundSystem::ListCapacity() const
{
    DeviceLock lock(*d);
    return d->capacity;
}

} // namespace installer
