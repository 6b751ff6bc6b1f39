#include "kit/displaycheck.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdint>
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

// Why the X server of DISPLAY cannot be had; nothing when it answers, its connection then kept in
// `hold` where there is one.
std::optional<std::string> WhyNoX11(DisplayHold *hold)
{
    const std::string display = Variable("DISPLAY");
    if (display.empty())
        return "DISPLAY is not set";
    xcb_connection_t *connection = xcb_connect(display.c_str(), nullptr);
    const bool answers = xcb_connection_has_error(connection) == 0;
    if (answers && hold != nullptr)
        hold->Keep(connection);
    else
        xcb_disconnect(connection);
    if (answers)
        return std::nullopt;
    return "DISPLAY=" + display + " does not answer";
}

// A compositor answers a round trip (the core protocol's sync request: object 1, the display,
// opcode 0, a new callback as object 2) with an event within this; one that hangs holds the
// program at its start for this long, then X is taken.
constexpr int RoundTripMs = 3000;

bool AnswersRoundTrip(int fd)
{
    const uint32_t sync[3] = {1, uint32_t(sizeof sync) << 16, 2};
    if (::send(fd, sync, sizeof sync, MSG_NOSIGNAL) != ssize_t(sizeof sync))
        return false;
    pollfd reply{fd, POLLIN, 0};
    int ready = 0;
    while ((ready = ::poll(&reply, 1, RoundTripMs)) < 0 && errno == EINTR) {
    }
    if (ready != 1)
        return false;
    // The callback's event, or the display's error: either way the compositor speaks.
    uint32_t event[2] = {};
    return ::recv(fd, event, sizeof event, MSG_DONTWAIT) == ssize_t(sizeof event) && (event[0] == 1 || event[0] == 2);
}

// Why the Wayland compositor cannot be had; nothing when it answers.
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
    // Not blocking: a hung compositor's full backlog would hold connect() too.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    bool answers = false;
    if (fd >= 0 && path.size() < sizeof address.sun_path) {
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        answers = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 &&
                  AnswersRoundTrip(fd);
    }
    if (fd >= 0)
        ::close(fd);
    if (answers)
        return std::nullopt;
    return name.empty() ? "WAYLAND_DISPLAY is not set" : "WAYLAND_DISPLAY=" + name + " does not answer";
}

} // namespace

void DisplayHold::Keep(xcb_connection_t *connection)
{
    Release();
    m_connection = connection;
}

void DisplayHold::Release()
{
    if (m_connection != nullptr)
        xcb_disconnect(m_connection);
    m_connection = nullptr;
}

DisplayChoice ChooseDisplay(DisplayHold *hold)
{
    std::string asked = Variable("QT_QPA_PLATFORM");
    if (asked.empty()) {
        const bool waylandSession = !Variable("WAYLAND_DISPLAY").empty() || Variable("XDG_SESSION_TYPE") == "wayland";
        asked = waylandSession ? "wayland;xcb" : "xcb";
    }
    DisplayChoice choice;
    std::string why;
    for (const std::string &platform : Split(asked, ';')) {
        const std::string name = Split(platform, ':').front();
        if (name.empty())
            continue;
        std::optional<std::string> reason;
        if (name == "xcb")
            reason = WhyNoX11(hold);
        else if (std::string_view(name).starts_with("wayland"))
            reason = WhyNoWayland();
        if (!reason) {
            choice.platforms += (choice.platforms.empty() ? "" : ";") + platform;
            // Not a desktop's display: Qt's to open, and none after it is tried.
            if (name != "xcb" && !std::string_view(name).starts_with("wayland"))
                break;
        } else if (why.find(*reason) == std::string::npos) {
            why += (why.empty() ? "" : "; ") + *reason;
        }
    }
    if (choice.platforms.empty())
        choice.whyNone = "no display could be opened: " + why;
    return choice;
}

std::optional<std::string> UseAnsweringDisplay(DisplayHold &hold)
{
    DisplayChoice choice = ChooseDisplay(&hold);
    if (choice.platforms.empty())
        return std::move(choice.whyNone);
    ::setenv("QT_QPA_PLATFORM", choice.platforms.c_str(), 1);
    return std::nullopt;
}

} // namespace kit
