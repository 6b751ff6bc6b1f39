// installer-screens DISK OUTDIR [MEDIAFOLDER...]: every screen of the installer on the disk, in
// each media folder given (English and French without one), saved as PNG. No display needed.
#include "screenshots.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s DISK OUTDIR [MEDIAFOLDER...]\n", argv[0]);
        return 2;
    }
    ::setenv("SDL_VIDEODRIVER", "dummy", 0);
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    std::vector<std::string> media(argv + 3, argv + argc);
    if (media.empty())
        media = {"MediaEngl", "MediaFran"};
    std::vector<std::string> written;
    const installer::Status status = installer::RenderScreens(argv[1], media, argv[2], &written);
    for (const std::string &path : written)
        std::printf("%s\n", path.c_str());
    if (!status) {
        std::fprintf(stderr, "%s: %s\n", argv[0], status.Error().c_str());
        return 1;
    }
    return 0;
}
