// The user's desktop folder as the desktop itself finds it: the XDG_DESKTOP_DIR line of
// "user-dirs.dirs" in the configuration folder, else the variable of that name, else ~/Desktop.
#pragma once

#include "setup/unreadfile.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace installer {

// The folder that one line of "user-dirs.dirs" names for `key`: `KEY="$HOME/Folder"` or
// `KEY="/absolute"`, with "\" taking the next character literally. Nothing for another key, a
// comment, or a value that is neither below $HOME nor absolute.
std::optional<std::filesystem::path> UserDirFromLine(std::string_view line, std::string_view key,
                                                     const std::filesystem::path &home);

// `configFolder` is $XDG_CONFIG_HOME (or ~/.config); `variable` the XDG_DESKTOP_DIR variable, if set.
std::filesystem::path DesktopFolder(const std::filesystem::path &home, const std::filesystem::path &configFolder,
                                    const char *variable);

// The user's own folders: every folder "user-dirs.dirs" names, every absolute folder that an
// XDG_*_DIR variable of `environment` ("NAME=value" entries) names but the runtime folder, and the
// desktop's usual ones below the home (Desktop, Documents, Downloads, Music, Pictures, Public,
// Templates, Videos).
std::vector<std::filesystem::path> UserFolders(const std::filesystem::path &home, const std::filesystem::path &configFolder,
                                               const std::vector<std::string> &environment = {});

// "user-dirs.dirs" in `configFolder` when it is there and cannot be read: it is read through a link
// (a dotfile manager's) and only when the file at the end is a plain file (a named pipe, a device or
// a folder is not), and the two above then go without it. A link to nothing is no file.
std::optional<UnreadFile> UnreadableUserDirs(const std::filesystem::path &configFolder);

} // namespace installer
