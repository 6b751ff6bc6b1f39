// uninstall [FOLDER]: removes the game installed in FOLDER (by default the folder of this program)
// as its "install.log" lists it.
#include "setup/setup.h"
#include "uninstall/uninstall.h"

#include <cstdio>
#include <filesystem>

int main(int argc, char **argv)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path folder = argc > 1 ? fs::absolute(argv[1], error) : fs::read_symlink("/proc/self/exe", error).parent_path();
    if (error) {
        std::fprintf(stderr, "uninstall: %s\n", error.message().c_str());
        return 1;
    }
    const installer::SetupPaths paths = installer::SetupPaths::FromEnvironment();
    const uninstall::Result result = uninstall::Uninstall(folder, {paths.menuFolder, paths.desktopFolder});
    if (!result.error.empty()) {
        std::fprintf(stderr, "uninstall: %s\n", result.error.c_str());
        return 1;
    }
    for (const std::string &entry : result.refused)
        std::fprintf(stderr, "uninstall: left alone, outside the game's folders: %s\n", entry.c_str());
    for (const std::string &entry : result.kept)
        std::fprintf(stderr, "uninstall: kept (not empty or not removable): %s\n", entry.c_str());
    return 0;
}
