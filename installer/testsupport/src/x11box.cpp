#include "installer/testsupport/x11box.h"

#include "testsupport/waituntil.h"

#include <X11/Xutil.h>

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

} // namespace

DisplayHandle OpenDisplay()
{
    XSetErrorHandler(IgnoreError);
    return {XOpenDisplay(nullptr), XCloseDisplay};
}

Window WaitForWindow(Display *display, const std::string &title)
{
    for (const auto end = Clock::now() + kDeadline; Clock::now() < end; std::this_thread::sleep_for(kPoll)) {
        const Window window = FindWindow(display, title);
        if (window == 0)
            continue;
        // Its going is told by its own events: the next client's window may get the same number
        // before a look at the number would see a gap.
        XSelectInput(display, window, StructureNotifyMask);
        XSync(display, False);
        if (Viewable(display, window))
            return window;
        XSelectInput(display, window, NoEventMask);
    }
    return 0;
}

bool WaitUntilGone(Display *display, Window window)
{
    for (const auto end = Clock::now() + kDeadline; Clock::now() < end; std::this_thread::sleep_for(kPoll)) {
        XEvent event{};
        while (XCheckWindowEvent(display, window, StructureNotifyMask, &event)) {
            if (event.type == UnmapNotify || event.type == DestroyNotify)
                return true;
        }
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, window, &attributes) == 0)
            return true;
    }
    return false;
}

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

} // namespace installer::test
