// installer-render-stage DISK PNG [language|install|progress|licence] [MEDIAFOLDER]: draws one
// screen of the sample disk on a 1024 × 768 screen, with the logos, and writes what the window
// shows to PNG.
#include "sampledisk/stage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc < 3 || argc > 5) {
        std::fprintf(stderr, "usage: %s DISK PNG [language|install|progress|licence] [MEDIAFOLDER]\n", argv[0]);
        return 2;
    }
    // Drawn off screen: no display needed.
    ::setenv("SDL_VIDEODRIVER", "dummy", 0);
    sampledisk::StageShot shot;
    shot.disk = argv[1];
    if (argc >= 4) {
        const char *name = argv[3];
        if (std::strcmp(name, "language") == 0)
            shot.screen = sampledisk::StageScreen::Language;
        else if (std::strcmp(name, "progress") == 0)
            shot.screen = sampledisk::StageScreen::Progress;
        else if (std::strcmp(name, "licence") == 0)
            shot.screen = sampledisk::StageScreen::Licence;
        else if (std::strcmp(name, "install") != 0) {
            std::fprintf(stderr, "%s: unknown screen \"%s\"\n", argv[0], name);
            return 2;
        }
    }
    if (argc == 5)
        shot.mediaFolder = argv[4];
    const installer::Status status = sampledisk::RenderStage(shot, argv[2]);
    if (!status) {
        std::fprintf(stderr, "%s: %s\n", argv[0], status.Error().c_str());
        return 1;
    }
    return 0;
}
