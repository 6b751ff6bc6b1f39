#include "windowid_p.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdio>

namespace installer {

unsigned long X11WindowId(SDL_Window *window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE)
        return 0;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11)
        return static_cast<unsigned long>(info.info.x11.window);
#endif
    return 0;
}

std::string PortalWindowId(SDL_Window *window)
{
    // A Wayland surface needs an exported handle; without one the dialog is simply not parented.
    const unsigned long id = X11WindowId(window);
    if (id == 0)
        return {};
    char text[32];
    std::snprintf(text, sizeof text, "x11:%lx", id);
    return text;
}

} // namespace installer
