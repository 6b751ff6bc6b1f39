/*
 * Test helpers that drive a real X server. They find a viewable top-level window by its exact
 * title, watch for it to go, send it key presses and a window-manager close request, read its
 * pixels and report its place on screen. OpenDisplay installs an error handler that ignores X
 * errors, so a failed request shows only in its return value; the other functions expect such a
 * display. WaitForWindow selects StructureNotify on the window it returns and WaitUntilGone reads
 * those events, so the two belong on the same connection in that order. Every wait polls every 20
 * ms up to one shared deadline.
 */
#include "installer/testsupport/x11box.h"

#include "testsupport/waituntil.h"

#include <X11/Xutil.h>

#include <bit>
#include <chrono>
#include <thread>

namespace installer::test {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kDeadline = testsupport::GenerousWait;
constexpr auto kPoll = std::chrono::milliseconds(20);

// An X error (a window gone while it is asked about) is that request's failure, not the test's end.
int IgnoreError(Display *, XErrorEvent *) { return 0; }

bool Viewable(Display *display, Window window)
{
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

// Looks only at the root's direct children. It returns the first one whose WM_NAME equals the
// title exactly and that is viewable, or 0 when none matches or the tree query fails.
Window FindWindow(Display *display, const std::string &title)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !found; ++i) {
            // The name as SDL stores it, in UTF-8, which XFetchName does not give.
            XTextProperty name{};
            if (XGetWMName(display, children[i], &name) && name.value) {
                if (title == reinterpret_cast<const char *>(name.value) && Viewable(display, children[i]))
                    found = children[i];
                XFree(name.value);
            }
        }
        XFree(children);
    }
    return found;
}

// A pixel's part under `mask` as 0 to 255.
std::uint32_t Channel(unsigned long pixel, unsigned long mask)
{
    if (mask == 0)
        return 0;
    // The field's largest value. For a mask of 0xF800, most is 31, and a field value of 16 gives
    // 16 * 255 / 31 = 131.
    const unsigned long most = mask >> std::countr_zero(mask);
    return static_cast<std::uint32_t>(((pixel & mask) >> std::countr_zero(mask)) * 255 / most);
}

} // namespace

DisplayHandle OpenDisplay()
{
    XSetErrorHandler(IgnoreError);
    return {XOpenDisplay(nullptr), XCloseDisplay};
}

// Returns 0 when `over` reports true, which is checked before each look, or when the deadline
// passes.
Window WaitForWindow(Display *display, const std::string &title, const std::function<bool()> &over)
{
    for (const auto end = Clock::now() + kDeadline; Clock::now() < end; std::this_thread::sleep_for(kPoll)) {
        if (over && over())
            return 0;
        const Window window = FindWindow(display, title);
        if (window == 0)
            continue;
        // Its going is told by its own events: the next client's window may get the same number
        // before a look at the number would see a gap.
        XSelectInput(display, window, StructureNotifyMask);
        XSync(display, False);
        // After XSync the selection is in place on the server before this check, so an unmap that
        // comes later arrives as an event for WaitUntilGone and is not missed.
        if (Viewable(display, window))
            return window;
        // Unmapped between the two looks: drop the selection and search again.
        XSelectInput(display, window, NoEventMask);
    }
    return 0;
}

bool WaitUntilGone(Display *display, Window window)
{
    for (const auto end = Clock::now() + kDeadline; Clock::now() < end; std::this_thread::sleep_for(kPoll)) {
        XEvent event{};
        // Drains this window's queued structure events; only an unmap or a destroy ends the wait,
        // and the others are discarded.
        while (XCheckWindowEvent(display, window, StructureNotifyMask, &event)) {
            if (event.type == UnmapNotify || event.type == DestroyNotify)
                return true;
        }
        XWindowAttributes attributes{};
        // A failed attributes request, as for a destroyed window, also counts as gone.
        if (XGetWindowAttributes(display, window, &attributes) == 0)
            return true;
    }
    return false;
}

// A press then a release, each flushed at once; the keycode comes from the display's current
// keyboard mapping.
void SendKey(Display *display, Window window, KeySym key)
{
    for (const int type : {KeyPress, KeyRelease}) {
        XEvent event{};
        event.xkey.type = type;
        event.xkey.display = display;
        event.xkey.window = window;
        event.xkey.root = DefaultRootWindow(display);
        event.xkey.keycode = XKeysymToKeycode(display, key);
        event.xkey.same_screen = True;
        XSendEvent(display, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
        XFlush(display);
    }
}

// Asks the client to close as a window manager would, with WM_DELETE_WINDOW under WM_PROTOCOLS.
void SendClose(Display *display, Window window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

// Empty when the window is not viewable or its image cannot be read. Otherwise the pixels come row
// by row, packed as red << 16 | green << 8 | blue, each channel scaled to 0..255 by the visual's
// masks.
Picture TakePicture(Display *display, Window window)
{
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.map_state != IsViewable)
        return {};
    // XDestroyImage is a macro.
    const auto destroy = [](XImage *image) { XDestroyImage(image); };
    const std::unique_ptr<XImage, decltype(destroy)> image(
        XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width), static_cast<unsigned>(attributes.height),
                  AllPlanes, ZPixmap),
        destroy);
    if (!image)
        return {};
    const Visual *visual = attributes.visual;
    Picture picture{attributes.width, attributes.height, {}};
    picture.pixels.reserve(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height));
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const unsigned long pixel = XGetPixel(image.get(), x, y);
            picture.pixels.push_back(Channel(pixel, visual->red_mask) << 16 | Channel(pixel, visual->green_mask) << 8 |
                                     Channel(pixel, visual->blue_mask));
        }
    }
    return picture;
}

// Returns a picture only when two pictures in a row both pass `drawn` and are equal, so a window
// still repainting is not caught mid-frame. Any empty or rejected picture restarts the pairing,
// and the result is empty on timeout.
Picture DrawnPicture(Display *display, Window window, const std::function<bool(const Picture &)> &drawn)
{
    Picture before;
    for (const auto end = Clock::now() + kDeadline; Clock::now() < end; std::this_thread::sleep_for(kPoll)) {
        Picture now = TakePicture(display, window);
        if (now.pixels.empty() || !drawn(now)) {
            before = {};
            continue;
        }
        if (now == before)
            return now;
        before = std::move(now);
    }
    return {};
}

// The origin is in root coordinates; the size is filled in only when both requests succeed.
Placement PlacementOf(Display *display, Window window)
{
    XWindowAttributes attributes{};
    Window child = 0;
    Placement placement;
    if (XGetWindowAttributes(display, window, &attributes) != 0 &&
        XTranslateCoordinates(display, window, attributes.root, 0, 0, &placement.x, &placement.y, &child) != 0) {
        placement.width = attributes.width;
        placement.height = attributes.height;
    }
    return placement;
}

} // namespace installer::test
