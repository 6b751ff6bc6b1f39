// Whether the installer's window can be shown where a person sees it. Where no display can be
// opened (no DISPLAY or WAYLAND_DISPLAY, or none answering, as over ssh), SDL falls back by itself to
// a driver that shows nothing (its off-screen one), and a window there would wait unseen for ever.
// Such drivers count only when SDL_VIDEODRIVER asks for them (the tests' "dummy").
//
// The look starts SDL's video and keeps it started until the window exists: an X server resets
// itself when its last client leaves and refuses the connections made meanwhile, so a video
// stopped after the look and started again for the window would, on a display nobody else uses
// (a freshly started one), land on the off-screen driver.
#pragma once

#include <optional>
#include <string>

namespace installer {

class DisplayCheck {
public:
    // Starts SDL's video and looks.
    DisplayCheck();
    // Stops the video started here; SDL counts its starts, so a window made meanwhile keeps it.
    ~DisplayCheck();
    DisplayCheck(const DisplayCheck &) = delete;
    DisplayCheck &operator=(const DisplayCheck &) = delete;

    // Nothing when a window can be shown; else why not, as one line for the user ("no display
    // could be opened: ...").
    const std::optional<std::string> &WhyNoDisplay() const { return m_whyNot; }

private:
    bool m_started = false;
    std::optional<std::string> m_whyNot;
};

// With SDL's video started: why a window made now would not be seen (its driver is one that shows
// nothing and that nobody asked for); nothing when it would be.
std::optional<std::string> WhyUnseen();

// Whether the X display that DISPLAY names takes a connection now; true where none is named.
bool DisplayAnswers();

} // namespace installer
