// What a file is, whatever it is called: its device and inode. Two names of one folder (a link, a
// bind mount, another letter case on a file system that ignores case) have one identity.
#pragma once

#include <sys/types.h>

#include <compare>
#include <optional>
#include <string>
#include <vector>

namespace files {

struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    auto operator<=>(const Identity &) const = default;
};

// What `path` names: with `followLast`, what a link there leads to, else the link itself (links
// on the way are followed either way); none when it is not there.
std::optional<Identity> IdentityOf(const std::string &path, bool followLast = true);

// The folder `path` names and every folder above it up to the root, as ".." leads from it (so
// through the folders it really lies in, whichever name reached it); none when it is not there.
std::vector<Identity> IdentitiesUp(const std::string &path);

} // namespace files
