#include "app/enginewindow.h"
#include "x11windows_p.h"

namespace installer {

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
    const x11::IgnoredErrors ignored(display);
    for (const Window window : x11::TopLevelWindows(display)) {
        if (x11::HasClass(display, window, kClass) && x11::Title(display, window) == kTitle) {
            m_found = true;
            break;
        }
    }
    return m_found;
}

} // namespace installer
