// The window's identifier as the desktop's other programs take it: the portals ("x11:<hex id>"; empty
// where there is none), the boxes it owns.
#pragma once

#include <string>

struct SDL_Window;

namespace installer {

std::string PortalWindowId(SDL_Window *window);
// The window's own X window; 0 where it has none (no window, another video driver).
unsigned long X11WindowId(SDL_Window *window);

} // namespace installer
