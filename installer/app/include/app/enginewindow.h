// Whether the game's engine shows its window: a top-level X window of the engine's class and
// title. The window manager's client list (_NET_CLIENT_LIST) is read when one keeps it, else the
// root's children. Without an X display (a Wayland session with no X server beside it) no window
// can be seen, and the answer is always no.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace installer {

class EngineWindowProbe {
public:
    static constexpr const char *kClass = "TQV_KERNEL";
    static constexpr const char *kTitle = "ORD engine";
    // Between two looks at the server the last answer stands: the loop asks on every idle turn.
    static constexpr uint64_t kIntervalMs = 250;

    // Opens its own connection to $DISPLAY (or to `display` when given). `clock` is milliseconds.
    explicit EngineWindowProbe(std::function<uint64_t()> clock, const char *display = nullptr);
    ~EngineWindowProbe();
    EngineWindowProbe(const EngineWindowProbe &) = delete;
    EngineWindowProbe &operator=(const EngineWindowProbe &) = delete;

    bool Connected() const;
    bool EngineRunning();

private:
    class Connection;
    std::unique_ptr<Connection> m_connection;
    std::function<uint64_t()> m_clock;
    uint64_t m_lastLook = 0;
    bool m_looked = false;
    bool m_found = false;
};

} // namespace installer
