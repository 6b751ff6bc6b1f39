// Removing an installed game: what the installation's record says its finished runs made, last
// first, files and links as themselves and folders only once empty, each reached through folder
// handles without following a link, and only in the places an installation may touch
// (setup/installations.h); then "install.log" and the record. A run killed half way, in this
// folder or another, is taken back first. "install.log" is read as outside input: a line that names
// nothing the installation made is left alone and reported. Without a record nothing is removed:
// the log alone cannot tell the game's files from the user's.
#pragma once

#include "setup/setuppaths.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace uninstall {

struct Result {
    enum class Outcome {
        Removed,    // nothing of the game is left; the log and the record are gone
        NoRecord,   // no record of the folder: nothing removed
        Incomplete, // files of the game could not be removed; the log, record and settings stay
    };
    Outcome outcome = Outcome::NoRecord;
    std::vector<std::string> removed;
    std::vector<std::string> remaining; // the game's files still there
    std::vector<std::string> kept;      // folders that hold files of the user's own
    std::vector<std::string> shared;    // still another installation's (shortcuts, the menu folder)
    std::vector<std::string> refused;   // log lines that name nothing the installation made
};

Result Uninstall(const std::filesystem::path &installFolder, const installer::SetupPaths &paths);

// The installation's registry values, each changed only while it still names this folder: the
// game key's InstallDir and the uninstall entry name `next` (another installation that is still
// there) or go, with VersionString and DisplayName, when there is none. The disk's values
// (ExeCDPath, MediaDir) stay for the next installation from the disk. The values changed,
// "key\\name"; a hive that cannot be changed goes in `error`.
struct RegistryResult {
    std::vector<std::string> changed;
    std::string error;
};
RegistryResult RemoveInstallRegistry(const std::filesystem::path &registryFolder,
                                     const std::filesystem::path &installFolder,
                                     const std::optional<std::string> &next);

} // namespace uninstall
