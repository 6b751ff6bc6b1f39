// A message box on a real X display (a virtual one of the test's own), found by its title and
// answered as a user answers it: a key, or the window's close request. Include it after gtest:
// Xlib's macros (None, Bool) would break gtest's headers.
#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <string>

namespace installer::test {

using DisplayHandle = std::unique_ptr<Display, int (*)(Display *)>;
// The display of $DISPLAY; empty when there is none.
DisplayHandle OpenDisplay();

// The viewable top-level window titled `title`, once it shows; 0 when none did within a generous
// deadline. Its events are taken from then on: a window that went may come back under its number
// (a new client gets the numbers of one that left).
Window WaitForWindow(Display *display, const std::string &title);
// Whether the window found by WaitForWindow is gone (unmapped or destroyed) within the deadline,
// told by its own events, never by its number.
bool WaitUntilGone(Display *display, Window window);

void SendKey(Display *display, Window window, KeySym key);
void SendClose(Display *display, Window window);

} // namespace installer::test
