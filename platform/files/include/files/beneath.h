// Paths below a folder, reached through folder handles one part at a time and never through a link:
// what the installer's extraction writes, what its roll-back and the uninstaller remove, and what a
// link's target is resolved with. Handles keep names longer than PATH_MAX workable.
#pragma once

#include "files/filedescriptor.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace files {

// The folder itself, links in its own path followed (it is the folder the user chose).
std::optional<FileDescriptor> OpenFolder(const std::string &path);

// How far a walk below a folder got.
struct Reached {
    FileDescriptor folder; // the folder that holds the last part; none when the walk stopped
    // Why it stopped: ENOENT a part is missing, ENOTDIR a part is no folder, ELOOP a part is a
    // link, EXDEV a part is mounted on, EINVAL a part is empty, "." or ".." or holds a "/", else
    // the error of the call.
    int error = 0;
    size_t stoppedAt = 0; // the part it stopped at
};

// No mount is crossed from this part on.
inline constexpr size_t kAnyMount = static_cast<size_t>(-1);

// The folder that holds the last of `parts`, below `root`, no link followed on the way. From part
// `mountsFrom` on, a folder that another file system (or a bind mount) is mounted on stops the walk
// as a link does (EXDEV): what lies there is not the folder's own.
Reached OpenParentBelow(int root, const std::vector<std::string> &parts, size_t mountsFrom = kAnyMount);
// The folder that `parts` name, below `root` (the root itself for none), no link followed.
Reached OpenFolderBelow(int root, const std::vector<std::string> &parts, size_t mountsFrom = kAnyMount);

// The last of `parts` is there below the folder (a link counts as itself).
bool ExistsBelow(int root, const std::vector<std::string> &parts);

enum class Removal {
    Removed,
    Missing,     // not there, or a file where a folder on the way would be
    Kept,        // still there: a folder holding other files, or a failed call
    ThroughLink, // a link stands on the way, or in place of the folder that was to go
    ThroughMount, // a folder on the way, or the folder that was to go, is mounted on
};
struct RemovalResult {
    Removal removal;
    size_t link = 0; // ThroughLink, ThroughMount: the part that is a link, or mounted on
};

// Removes the last of `parts` below the folder: a file or link by unlinking it (a link's target is
// never touched), a folder only when empty. With `folderOnly` the entry was a folder: a link in its
// place is not removed, anything else stays (Kept). Mounts from part `mountsFrom` on are not
// crossed, as for OpenParentBelow.
RemovalResult RemoveBelow(int root, const std::vector<std::string> &parts, bool folderOnly = false,
                          size_t mountsFrom = kAnyMount);

// Whether a link `linkName` (an entry name, files/entrynames.h) with `target` resolves inside the
// folder: its existing parts are followed through the links already there; a part not there yet may
// only be followed by parts that go down, so no link placed later can turn it outwards.
bool LinkStaysInside(int root, const std::string &linkName, const std::string &target);

} // namespace files
