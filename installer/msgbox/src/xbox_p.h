// The box drawn on the X display: its own window, its text laid out by Pango in the desktop's fonts
// (boxtext_p.h), and its buttons, which the keyboard moves between.
#pragma once

#include "showbox.h"

#include <functional>
#include <optional>

namespace msgbox {

// Shows the content's message (broken into lines, and cut with an ellipsis where it is longer,
// so that the box fits a screen of 1024 by 768 pixels) with its title and buttons, and waits for
// the user: the index of the button chosen. `shown` is called each time the display maps the box's
// window. Nothing when no X display can be opened or the box cannot be drawn there. The display
// going away ends the process at once (status 1): run it in a process of its own.
std::optional<size_t> AskOnX(const BoxContent &content, const std::function<void()> &shown);

} // namespace msgbox
