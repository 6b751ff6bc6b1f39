// The installation's registry values as the finishing step writes them, taken away again by the
// uninstaller and by the take-back of a first run that never finished.
#pragma once

#include "setup/unreadfile.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace installer {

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

// The folders where RemoveInstallRegistry's writes would fail now (the folder that takes a hive's
// new file, at the end of a link at its name), checked without changing anything: only the hives
// it would change.
std::vector<UnreadFile> UnwritableInstallRegistry(const std::filesystem::path &registryFolder,
                                                  const std::filesystem::path &installFolder,
                                                  const std::optional<std::string> &next);

// The hives that RemoveInstallRegistry reads and changes, read now: each that cannot be read (a
// named pipe, a device or a folder in its place, a damaged hive), so that nothing is removed
// before it would fail.
std::vector<UnreadFile> UnreadableInstallRegistry(const std::filesystem::path &registryFolder);

} // namespace installer
