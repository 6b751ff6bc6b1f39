#include "windowid_p.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdio>

namespace installer {

std::string PortalWindowId(SDL_Window *window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE)
        return {};
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11) {
        char id[32];
        std::snprintf(id, sizeof id, "x11:%lx", static_cast<unsigned long>(info.info.x11.window));
        return id;
    }
#endif
    // A Wayland surface needs an exported handle; without one the dialog is simply not parented.
    return {};
}

} // namespace installer
