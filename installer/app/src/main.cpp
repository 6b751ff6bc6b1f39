// installer [-CDPath FOLDER]: the game installer. With "-CDPath" the rest of the command line is
// the disk program's folder, which becomes the current directory; without it the current
// directory is taken as that folder.
#include "app/installerapp.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

int main(int argc, char **argv)
{
    std::string commandLine;
    for (int i = 1; i < argc; ++i)
        commandLine += (i > 1 ? " " : "") + std::string(argv[i]);
    static constexpr std::string_view kCdPath = "-CDPath";
    if (const size_t at = commandLine.find(kCdPath); at != std::string::npos) {
        // Everything after the switch and its blank, blanks included.
        const std::string folder = commandLine.substr(std::min(commandLine.size(), at + kCdPath.size() + 1));
        std::error_code error;
        std::filesystem::current_path(folder, error);
        if (error) {
            std::fprintf(stderr, "installer: cannot use the disk folder \"%s\": %s\n", folder.c_str(),
                         error.message().c_str());
            return 1;
        }
    }
    installer::InstallerApp app;
    if (!app.Init(installer::InstallerApp::Mode::NewInstallation))
        return 1;
    app.RunMessageLoop();
    return 0;
}
