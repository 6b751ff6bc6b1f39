#include "kit/displaycheck.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace kit {

namespace {

std::string Variable(const char *name)
{
    const char *value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::vector<std::string> Split(const std::string &text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1)
        parts.push_back(text.substr(start, at - start));
    parts.push_back(text.substr(start));
    return parts;
}

// Why the X server of DISPLAY cannot be had; nothing when it answers.
std::optional<std::string> WhyNoX11()
{
    const std::string display = Variable("DISPLAY");
    if (display.empty())
        return "DISPLAY is not set";
    xcb_connection_t *connection = xcb_connect(display.c_str(), nullptr);
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    if (answers)
        return std::nullopt;
    return "DISPLAY=" + display + " does not answer";
}

// Why the Wayland compositor cannot be had; nothing when its socket answers.
std::optional<std::string> WhyNoWayland()
{
    const std::string name = Variable("WAYLAND_DISPLAY");
    const std::string runtime = Variable("XDG_RUNTIME_DIR");
    const std::string socketName = name.empty() ? "wayland-0" : name;
    const std::string path = socketName.front() == '/' ? socketName : runtime + "/" + socketName;
    if (socketName.front() != '/' && runtime.empty())
        return "XDG_RUNTIME_DIR is not set, so no Wayland display is found";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool answers = false;
    if (fd >= 0 && path.size() < sizeof address.sun_path) {
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        answers = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    }
    if (fd >= 0)
        ::close(fd);
    if (answers)
        return std::nullopt;
    return name.empty() ? "WAYLAND_DISPLAY is not set" : "WAYLAND_DISPLAY=" + name + " does not answer";
}

} // namespace

std::optional<std::string> WhyNoDisplay()
{
    std::string platforms = Variable("QT_QPA_PLATFORM");
    if (platforms.empty()) {
        const bool waylandSession = !Variable("WAYLAND_DISPLAY").empty() || Variable("XDG_SESSION_TYPE") == "wayland";
        platforms = waylandSession ? "wayland;xcb" : "xcb";
    }
    std::string why;
    for (const std::string &platform : Split(platforms, ';')) {
        const std::string name = Split(platform, ':').front();
        std::optional<std::string> reason;
        if (name == "xcb")
            reason = WhyNoX11();
        else if (std::string_view(name).starts_with("wayland"))
            reason = WhyNoWayland();
        else if (!name.empty())
            return std::nullopt; // not a desktop's display: Qt's to open
        if (!reason)
            return std::nullopt;
        if (why.find(*reason) == std::string::npos)
            why += (why.empty() ? "" : "; ") + *reason;
    }
    if (why.empty())
        return std::nullopt;
    return "no display could be opened: " + why;
}

} // namespace kit
