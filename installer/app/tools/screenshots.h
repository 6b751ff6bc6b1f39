// Every screen of the installer as the window shows it, driven through the window's own events
// and saved as PNG for people to look at.
#pragma once

#include "installer/status.h"

#include <string>
#include <vector>

struct SDL_Window;

namespace installer {

// The window as it is shown now, as PNG.
Status SaveWindow(SDL_Window *window, const std::string &path);

// Runs the installer on the disk once per media folder ("MediaEngl", "MediaFran", ...), visits
// the seven screens and writes "<screen>-<media folder>.png" into the output folder. Needs SDL's
// video (the dummy driver serves); the disk becomes the current directory meanwhile, and a scratch
// home in the temporary folder takes the installation, the settings and the shortcuts.
Status RenderScreens(const std::string &disk, const std::vector<std::string> &mediaFolders,
                     const std::string &outputFolder, std::vector<std::string> *written = nullptr);

} // namespace installer
