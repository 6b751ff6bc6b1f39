#include "app/displaycheck.h"

#include <SDL.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <string_view>

namespace installer {

namespace {

// SDL's drivers that draw into memory only.
bool ShowsNothing(std::string_view driver)
{
    return driver == "offscreen" || driver == "dummy" || driver == "evdev";
}

std::string Variable(const char *name)
{
    const char *value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Where the display was looked for, as the user set it.
std::string WhereLooked()
{
    const std::string x11 = Variable("DISPLAY");
    const std::string wayland = Variable("WAYLAND_DISPLAY");
    if (x11.empty() && wayland.empty())
        return "neither DISPLAY nor WAYLAND_DISPLAY is set";
    std::string where;
    if (!x11.empty())
        where = "DISPLAY=" + x11;
    if (!wayland.empty())
        where += (where.empty() ? "" : ", ") + std::string("WAYLAND_DISPLAY=") + wayland;
    return where + " does not answer";
}

bool DriverAsked()
{
    const char *asked = SDL_GetHint(SDL_HINT_VIDEODRIVER); // the variable SDL_VIDEODRIVER too
    return asked != nullptr && *asked != '\0';
}

} // namespace

DisplayCheck::DisplayCheck()
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        const std::string error = SDL_GetError();
        m_whyNot = "no display could be opened: " + (DriverAsked() ? error : WhereLooked());
        return;
    }
    m_started = true;
    m_whyNot = WhyUnseen();
}

DisplayCheck::~DisplayCheck()
{
    if (m_started)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::optional<std::string> WhyUnseen()
{
    const char *driver = SDL_GetCurrentVideoDriver();
    if (DriverAsked() || (driver != nullptr && !ShowsNothing(driver)))
        return std::nullopt;
    return "no display could be opened: " + WhereLooked();
}

bool DisplayAnswers()
{
    const std::string name = Variable("DISPLAY");
    if (name.empty())
        return true;
    Display *display = XOpenDisplay(name.c_str());
    if (display == nullptr)
        return false;
    XCloseDisplay(display);
    return true;
}

} // namespace installer
