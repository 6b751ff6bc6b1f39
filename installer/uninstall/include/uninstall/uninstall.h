// Removing an installed game by its "install.log": the listed files, then the listed folders once
// they are empty, then the log. An entry relative to the install folder must stay inside it; an
// absolute entry is taken only inside the install folder or one of the shortcut folders. Anything
// else is left alone and reported.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace uninstall {

struct Result {
    std::vector<std::string> removed;
    std::vector<std::string> refused; // entries outside the allowed folders
    std::vector<std::string> kept;    // could not be removed (a folder holding the user's files)
    std::string error;                // the log could not be read
};

Result Uninstall(const std::filesystem::path &installFolder, const std::vector<std::filesystem::path> &shortcutFolders);

} // namespace uninstall
