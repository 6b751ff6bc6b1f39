// A composed stage for people to look at: one screen of the sample disk drawn through the canvas,
// presented in an SDL window and read back from it into a PNG.
#pragma once

#include "installer/status.h"

#include <string>

namespace sampledisk {

enum class StageScreen { Language, InstallMenu, Progress, Licence };

struct StageShot {
    std::string disk;              // the sample disk's folder
    std::string mediaFolder = "MediaEngl";
    StageScreen screen = StageScreen::InstallMenu;
    int screenWidth = 1024;
    int screenHeight = 768;
    float progress = 0.55f;        // for the progress screen
};

// Needs SDL's video (the dummy driver serves). The disk folder becomes the current folder while
// the stage is drawn, as for the installer itself.
installer::Status RenderStage(const StageShot &shot, const std::string &pngPath);

} // namespace sampledisk
