// Whether the installer's window can be shown where a person sees it. Where no display can be
// opened (no DISPLAY or WAYLAND_DISPLAY, or none answering, as over ssh), SDL falls back by itself to
// a driver that shows nothing (its off-screen one), and a window there would wait unseen for ever.
// Such drivers count only when SDL_VIDEODRIVER asks for them (the tests' "dummy").
#pragma once

#include <optional>
#include <string>

namespace installer {

// Nothing when a window can be shown; else why not, as one line for the user ("no display could be
// opened: ...").
std::optional<std::string> WhyNoDisplay();

// With SDL's video started: whether its driver is one that shows nothing and that nobody asked for,
// as when the display stopped answering between WhyNoDisplay and the window's making.
bool VideoShowsNothing();

} // namespace installer
