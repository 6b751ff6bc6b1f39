/*
 * Reads X window properties through Xlib, and uses them to find other programs' dialog windows by
 * title, raise them, and map a window while polling until the server reports it mapped. Property
 * is the shared reader under Title, IsDialog, ManagerKeepsClients and TopLevelWindows.
 * RaiseDialogs combines these inside an IgnoredErrors scope, so a window closing mid-scan does not
 * reach the previous error handler. IgnoredErrors swaps the process-wide Xlib error handler and
 * syncs before putting the old one back, so its scope must enclose every request whose errors it
 * is meant to absorb.
 */
#include "x11windows_p.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <thread>

namespace installer::x11 {

namespace {

// Returning 0 makes Xlib drop the error; it is installed only while an IgnoredErrors lives.
int IgnoreErrors(Display *, XErrorEvent *) { return 0; }

} // namespace

std::vector<unsigned char> Property(Display *display, Window window, Atom name, Atom type, int &format,
                                    unsigned long &count)
{
    Atom actualType = None;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    count = 0;
    // The property is read without deleting it. Asking for `type` means a property of another type
    // yields no items, and the actualType check below then leaves the result empty.
    if (XGetWindowProperty(display, window, name, 0, 1 << 16, False, type, &actualType, &format, &count, &after,
                           &data) != Success ||
        data == nullptr) {
        return {};
    }
    std::vector<unsigned char> bytes;
    if (actualType == type && count > 0) {
        // Xlib hands 32-bit items back as C longs, so each takes sizeof(long) bytes: three atoms
        // take 24 bytes on a 64-bit build. IsDialog and TopLevelWindows read them back as long for
        // this reason.
        const size_t unit = format == 32 ? sizeof(long) : static_cast<size_t>(format / 8);
        bytes.assign(data, data + count * unit);
    }
    XFree(data);
    return bytes;
}

std::string Title(Display *display, Window window)
{
    int format = 0;
    unsigned long count = 0;
    const auto utf8 = Property(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                               XInternAtom(display, "UTF8_STRING", False), format, count);
    // Only 8-bit data is taken as text; otherwise the plain WM_NAME is tried.
    if (!utf8.empty() && format == 8)
        return std::string(utf8.begin(), utf8.end());
    const auto plain = Property(display, window, XA_WM_NAME, XA_STRING, format, count);
    return format == 8 ? std::string(plain.begin(), plain.end()) : std::string();
}

bool HasClass(Display *display, Window window, const std::string &wanted)
{
    XClassHint hint{};
    if (XGetClassHint(display, window, &hint) == 0)
        return false;
    // Either the instance name or the class name matching exactly is enough.
    const bool found = (hint.res_name != nullptr && wanted == hint.res_name) ||
                       (hint.res_class != nullptr && wanted == hint.res_class);
    if (hint.res_name != nullptr)
        XFree(hint.res_name);
    if (hint.res_class != nullptr)
        XFree(hint.res_class);
    return found;
}

bool IsDialog(Display *display, Window window)
{
    int format = 0;
    unsigned long count = 0;
    const auto types =
        Property(display, window, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, format, count);
    // The format check guards the reinterpretation below, and count is Xlib's item count, not a
    // byte count.
    if (format != 32)
        return false;
    const Atom dialog = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    const auto *atoms = reinterpret_cast<const long *>(types.data());
    for (unsigned long i = 0; i < count; ++i) {
        if (static_cast<Atom>(atoms[i]) == dialog)
            return true;
    }
    return false;
}

bool ManagerKeepsClients(Display *display)
{
    int format = 0;
    unsigned long count = 0;
    // Any non-empty _NET_CLIENT_LIST is taken as proof that a window manager keeps clients.
    return !Property(display, DefaultRootWindow(display), XInternAtom(display, "_NET_CLIENT_LIST", False), XA_WINDOW,
                     format, count)
                .empty();
}

std::vector<Window> TopLevelWindows(Display *display)
{
    const Window root = DefaultRootWindow(display);
    int format = 0;
    unsigned long count = 0;
    const auto list =
        Property(display, root, XInternAtom(display, "_NET_CLIENT_LIST", False), XA_WINDOW, format, count);
    std::vector<Window> windows;
    if (format == 32 && !list.empty()) {
        const auto *ids = reinterpret_cast<const long *>(list.data());
        for (unsigned long i = 0; i < count; ++i)
            windows.push_back(static_cast<Window>(ids[i]));
        return windows;
    }
    Window rootOut = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned int childCount = 0;
    if (XQueryTree(display, root, &rootOut, &parent, &children, &childCount) != 0 && children != nullptr) {
        windows.assign(children, children + childCount);
        XFree(children);
    }
    return windows;
}

int RaiseDialogs(Display *display, Window own, const std::string &title)
{
    // Errors from windows that close during the loop are swallowed; the destructor syncs, so they
    // arrive while they are still ignored.
    const IgnoredErrors ignored(display);
    const bool managed = ManagerKeepsClients(display);
    int raised = 0;
    for (const Window window : TopLevelWindows(display)) {
        if (window == own || !IsDialog(display, window) || Title(display, window) != title)
            continue;
        if (managed) {
            // A pager's request (source 2): managers honour it whoever has the focus.
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = window;
            event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
            event.xclient.format = 32;
            event.xclient.data.l[0] = 2;
            event.xclient.data.l[1] = CurrentTime;
            // The message goes to the root window with the substructure masks, where the window
            // manager receives client requests.
            XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                       &event);
        }
        // The window is also raised directly, which is the only effect when no manager keeps a
        // client list.
        XRaiseWindow(display, window);
        ++raised;
    }
    return raised;
}

bool MapWithin(Display *display, Window window, std::chrono::milliseconds limit)
{
    XMapRaised(display, window);
    XFlush(display);
    // Asked, not waited for by its event: the events stay in the queue for whoever reads them.
    constexpr auto kLook = std::chrono::milliseconds(20);
    // The state is polled every 20 ms: a 100 ms limit gives about six looks. The map check comes
    // before the deadline test, so even a zero limit gets one look.
    for (const auto end = std::chrono::steady_clock::now() + limit;;) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state != IsUnmapped)
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(kLook);
    }
}

IgnoredErrors::IgnoredErrors(Display *display) : m_display(display), m_previous(XSetErrorHandler(IgnoreErrors)) {}

IgnoredErrors::~IgnoredErrors()
{
    // XSync waits for the server's replies, so errors from the requests made meanwhile are handled
    // before the previous handler returns.
    XSync(m_display, False);
    XSetErrorHandler(m_previous);
}

} // namespace installer::x11
