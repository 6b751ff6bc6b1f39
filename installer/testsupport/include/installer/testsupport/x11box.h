// A message box on a real X display (a virtual one of the test's own), found by its title,
// answered as a user answers it (a key, or the window's close request) and looked at as a user sees
// it (its pixels, its place on the screen). Include it after gtest: Xlib's macros (None, Bool)
// would break gtest's headers.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace installer::test {

using DisplayHandle = std::unique_ptr<Display, int (*)(Display *)>;
// The display of $DISPLAY; empty when there is none.
DisplayHandle OpenDisplay();

// The viewable top-level window titled `title`, once it shows; 0 when none did within a generous
// deadline, or once `over` holds (the program that would show it has ended). Its events are taken
// from then on: a window that went may come back under its number (a new client gets the numbers
// of one that left).
Window WaitForWindow(Display *display, const std::string &title, const std::function<bool()> &over = {});
// Whether the window found by WaitForWindow is gone (unmapped or destroyed) within the deadline,
// told by its own events, never by its number.
bool WaitUntilGone(Display *display, Window window);

void SendKey(Display *display, Window window, KeySym key);
void SendClose(Display *display, Window window);

// A window's pixels, each 0xRRGGBB, row by row from its top left corner.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t At(int x, int y) const
    {
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
    bool operator==(const Picture &) const = default;
};
// What the window shows now; empty when it cannot be read.
Picture TakePicture(Display *display, Window window);
// What the window shows once its drawing is done: `drawn` holds for it and two looks in a row
// see the same; empty when that does not come within the deadline.
Picture DrawnPicture(Display *display, Window window, const std::function<bool(const Picture &)> &drawn);

// Where the window stands on the screen, and its size.
struct Placement {
    int x = 0, y = 0, width = 0, height = 0;
};
Placement PlacementOf(Display *display, Window window);

} // namespace installer::test
