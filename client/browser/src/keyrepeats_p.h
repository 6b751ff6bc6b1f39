// Which key presses the pane sees are a held key's repeats. An X display repeats a held key as a
// release and a press stamped with one time, and Qt marks the pair as a repeat only where it finds
// the press already queued behind the release: otherwise it passes on a new keystroke, and a link
// that has the keyboard would act on every one (a Return still down since a dialog, whose release
// was lost, repeats for ever). A press of a key that is down already is a repeat as well, as a
// display that repeats with presses alone sends it. Plain code, so a test drives it without the
// engine.
#pragma once

#include <cstdint>
#include <optional>
#include <set>

namespace browser {

class KeyRepeats {
public:
    // A key event in the order the pane gets it: the key (the same number for its press and its
    // release), press or release, its time in milliseconds (0 where none is known) and whether Qt
    // marked it a repeat. True for a repeat.
    bool Repeat(uint64_t key, bool press, uint64_t time, bool marked)
    {
        if (!press) {
            m_down.erase(key);
            m_release = time != 0 ? std::optional<Event>(Event{key, time}) : std::nullopt;
            return marked;
        }
        const bool atItsRelease = m_release && m_release->key == key && m_release->time == time;
        m_release.reset();
        const bool down = !m_down.insert(key).second;
        return marked || atItsRelease || down;
    }

    // The pane lost the keyboard: the releases of the keys down now go to another window.
    void LostKeyboard()
    {
        m_down.clear();
        m_release.reset();
    }

private:
    struct Event {
        uint64_t key;
        uint64_t time;
    };
    // The keys pressed while the pane had the keyboard and not released since: a few at most.
    std::set<uint64_t> m_down;
    // The event just before, where it was a release: a repeat's press follows it at once.
    std::optional<Event> m_release;
};

} // namespace browser
