// The box drawn on the X display: its own window, its text in the desktop's font (Xft), and its
// buttons, which the keyboard moves between.
#pragma once

#include "showbox.h"

#include <functional>
#include <optional>
#include <string>

namespace msgbox {

// Shows `message` (broken further where a line is wider than a box on a 1024-pixel screen may be)
// with the content's title and buttons, and waits for the user: the index of the button chosen.
// `shown` is called each time the display maps the box's window. Nothing when no X display can be
// opened or the box cannot be drawn there. The display going away ends the process at once
// (status 1): run it in a process of its own.
std::optional<size_t> AskOnX(const BoxContent &content, const std::string &message,
                             const std::function<void()> &shown);

} // namespace msgbox
