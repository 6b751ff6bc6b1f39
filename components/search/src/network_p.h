// Where a folder is filed: the computer, the drive or share, and the folder below its root.
#pragma once

#include <string>
#include <string_view>

namespace files {
class FileSystem;
}

namespace brcLocator {

struct FolderPlace {
    std::string computer; // the local computer's name, or the server's in upper case
    std::string media;    // C:, or the share as the path or the mapping spells it
    std::string folder;   // \Games\ : below the root, with a leading and a trailing backslash
};

// SplitUNCPath: \\files\games\Age\ gives FILES, games, \Age\; \\files\games gives FILES, games
// and "". Without a backslash from the third character on, computer and share are "Unknown" and
// `folder` is returned as given.
FolderPlace SplitUNCPath(std::string_view uncPath, std::string_view folder = {});

// GetPCFromMapping: `drivePath` is the drive of the folder (C:, \\server\share), `folderPath`
// its full path with a trailing backslash. A share is split; a mapped network drive is filed
// under the share it maps (an unreadable mapping is reported as error 2101 and filed under the
// drive's own text); a local drive under `localName`.
FolderPlace GetPCFromMapping(std::string_view drivePath, std::string_view folderPath, std::string_view localName,
                             const files::FileSystem *fileSystem);

} // namespace brcLocator
