// The box drawn on the X display: its own window, its text laid out by Pango in the desktop's fonts
// (boxtext_p.h), and its buttons, which the keyboard moves between.
#pragma once

#include "showbox.h"

#include <chrono>
#include <functional>
#include <optional>

namespace msgbox {

// How the asker waits for its box.
struct Waiting {
    // Called each time the display maps the box's window.
    std::function<void()> shown = {};
    // The box is given up, its window gone, where the display has not mapped it by then.
    std::optional<std::chrono::steady_clock::time_point> showBy = {};
    // Called every kIdleEvery while the box is open, whether events come or not.
    std::function<void()> idle = {};
};

// Shows the content's message (broken into lines, and cut with an ellipsis where it is longer,
// so that the box fits a screen of 1024 by 768 pixels) with its title and buttons, on a connection
// of its own to the X display, and waits for the user: the index of the button chosen. No button
// where no X display can be opened or the box cannot be drawn there. It makes no request that can
// fail, so that it leaves the process's Xlib error handler alone; the display going away is the
// process's handler's, as it is for its other connections.
Answer AskOnX(const BoxContent &content, const Waiting &waiting);

// For a process of the box's own: a lost display ends it at once (status 1), without the end code
// of the process it was forked from, and a request that fails is that request's failure only.
void TakeXlibHandlers();

} // namespace msgbox
