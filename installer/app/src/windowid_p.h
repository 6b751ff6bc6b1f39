// The window's identifier as the desktop portals take it ("x11:<hex id>"); empty where there is none.
#pragma once

#include <string>

struct SDL_Window;

namespace installer {

std::string PortalWindowId(SDL_Window *window);

} // namespace installer
