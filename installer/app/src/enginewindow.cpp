#include "app/enginewindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <vector>

namespace installer {

namespace {

// A property of the window as bytes; empty when it is not there.
std::vector<unsigned char> Property(Display *display, Window window, Atom name, Atom type, int &format,
                                    unsigned long &count)
{
    Atom actualType = None;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    count = 0;
    if (XGetWindowProperty(display, window, name, 0, 1 << 16, False, type, &actualType, &format, &count, &after,
                           &data) != Success ||
        data == nullptr) {
        return {};
    }
    std::vector<unsigned char> bytes;
    if (actualType == type && count > 0) {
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
    const bool found = (hint.res_name != nullptr && wanted == hint.res_name) ||
                       (hint.res_class != nullptr && wanted == hint.res_class);
    if (hint.res_name != nullptr)
        XFree(hint.res_name);
    if (hint.res_class != nullptr)
        XFree(hint.res_class);
    return found;
}

// A window that goes while it is asked about is only an error of that one request.
int IgnoreErrors(Display *, XErrorEvent *) { return 0; }

} // namespace

class EngineWindowProbe::Connection {
public:
    explicit Connection(const char *name) : m_display(XOpenDisplay(name)) {}
    ~Connection()
    {
        if (m_display != nullptr)
            XCloseDisplay(m_display);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    Display *Get() const { return m_display; }

    std::vector<Window> TopLevelWindows() const
    {
        const Window root = DefaultRootWindow(m_display);
        int format = 0;
        unsigned long count = 0;
        const auto list = Property(m_display, root, XInternAtom(m_display, "_NET_CLIENT_LIST", False), XA_WINDOW,
                                   format, count);
        std::vector<Window> windows;
        if (format == 32 && !list.empty()) {
            const auto *ids = reinterpret_cast<const long *>(list.data());
            for (unsigned long i = 0; i < count; ++i)
                windows.push_back(static_cast<Window>(ids[i]));
            return windows;
        }
        // No window manager keeps a list: the root's children are the top-level windows.
        Window rootOut = 0;
        Window parent = 0;
        Window *children = nullptr;
        unsigned int childCount = 0;
        if (XQueryTree(m_display, root, &rootOut, &parent, &children, &childCount) != 0 && children != nullptr) {
            windows.assign(children, children + childCount);
            XFree(children);
        }
        return windows;
    }

private:
    Display *m_display;
};

EngineWindowProbe::EngineWindowProbe(std::function<uint64_t()> clock, const char *display)
    : m_connection(std::make_unique<Connection>(display)), m_clock(std::move(clock))
{
}

EngineWindowProbe::~EngineWindowProbe() = default;

bool EngineWindowProbe::Connected() const
{
    return m_connection->Get() != nullptr;
}

bool EngineWindowProbe::EngineRunning()
{
    Display *display = m_connection->Get();
    if (display == nullptr)
        return false;
    const uint64_t now = m_clock();
    if (m_looked && now - m_lastLook < kIntervalMs)
        return m_found;
    m_looked = true;
    m_lastLook = now;
    m_found = false;
    const auto previous = XSetErrorHandler(IgnoreErrors);
    for (const Window window : m_connection->TopLevelWindows()) {
        if (HasClass(display, window, kClass) && Title(display, window) == kTitle) {
            m_found = true;
            break;
        }
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    return m_found;
}

} // namespace installer
