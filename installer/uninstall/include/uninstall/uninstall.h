// Removing an installed game by its "install.log": the listed entries, last first, files and
// links as themselves and folders only once empty, each reached through folder handles without
// following a link; then the log. Only what the installation's record says the run made is taken:
// an entry outside the install folder (a shortcut, a folder made above it) must be in the record
// exactly; without a record for this folder only entries inside it are taken. A run that was
// killed is taken back by its unfinished record alone. Anything else is left alone and reported.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace uninstall {

struct Result {
    std::vector<std::string> removed;
    std::vector<std::string> refused; // not the run's, or a line that is no entry
    std::vector<std::string> kept;    // could not be removed (a folder holding the user's files)
    std::string error;                // the log could not be read
};

Result Uninstall(const std::filesystem::path &installFolder, const std::filesystem::path &journalFile);

// The installation's registry values, each taken only while it still names this folder: the
// game key's InstallDir and VersionString when InstallDir is the folder, the uninstall entry when
// its UninstallString is the folder's uninstaller. The disk's values (ExeCDPath, MediaDir) stay
// for the next installation from the disk. The values removed, "key\\name"; a hive that cannot
// be changed goes in `error`.
struct RegistryResult {
    std::vector<std::string> removed;
    std::string error;
};
RegistryResult RemoveInstallRegistry(const std::filesystem::path &registryFolder,
                                     const std::filesystem::path &installFolder);

} // namespace uninstall
