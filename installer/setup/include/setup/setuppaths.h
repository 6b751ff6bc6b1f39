// Where this system keeps what Windows keeps in its own places, for the installer and the
// uninstaller alike.
#pragma once

#include "setup/unreadfile.h"

#include <filesystem>
#include <string>
#include <vector>

namespace installer {

struct SetupPaths {
    std::filesystem::path registryFolder;  // the registry's hive files and the installations' records
    std::filesystem::path menuFolder;      // ${XDG_DATA_HOME:-~/.local/share}/applications
    std::filesystem::path desktopFolder;   // the desktop as user-dirs.dirs names it, else ~/Desktop
    std::filesystem::path autostartFolder; // ${XDG_CONFIG_HOME:-~/.config}/autostart
    std::vector<std::string> restartCommand{"systemctl", "reboot"};
    std::filesystem::path homeFolder;
    // The user's own folders (user-dirs.dirs, the XDG_*_DIR variables and the usual ones): never
    // the installation's.
    std::vector<std::filesystem::path> userFolders;
    // The user's settings that are there but could not be read ("user-dirs.dirs"): the user's own
    // folders are not all known, so nothing is installed, taken back or removed.
    std::vector<UnreadFile> unreadable;

    static SetupPaths FromEnvironment();
};

} // namespace installer
