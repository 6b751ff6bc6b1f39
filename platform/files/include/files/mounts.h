// The mount table, read as the drive types and network shares of the Windows drive model.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace files {

// Drive type codes, as the drive-type query of the Windows API numbers them.
enum DriveTypeCode : int32_t {
    kDriveUnknown = 0,   // the type cannot be told
    kDriveNoRootDir = 1, // no such drive, or its folder is missing
    kDriveRemovable = 2,
    kDriveFixed = 3,
    kDriveRemote = 4,
    kDriveCdRom = 5,
    kDriveRamDisk = 6,
};

struct Mount {
    std::string source;     // /dev/sda1, //server/share, server:/export
    std::string mountPoint; // absolute, octal escapes decoded
    std::string type;       // ext4, cifs, fuse.sshfs ...
};

// Lines of /proc/self/mounts (source, mount point, type, options ...). Lines with fewer than three
// fields are left out. The \040-style escapes of the table are decoded.
std::vector<Mount> ParseMountTable(std::string_view text);

bool IsNetworkFileSystem(std::string_view type);

// The mount that holds an absolute, canonical path: the longest mount point above it, the later
// line of the table where one folder is mounted twice. Nothing when no mount point holds it.
const Mount *FindMount(const std::vector<Mount> &mounts, std::string_view path);

// The drive type of a mount. `sysBlock` is the folder of the block devices (/sys/block), where a
// device's "removable" file says whether it is removable.
int32_t MountDriveType(const Mount &mount, const std::string &sysBlock);

// A network mount's source in UNC form: //server/share/dir and server:/share/dir both give
// \\server\share\dir (a user@ in front of the server is dropped). Nothing for a source that names
// no server.
std::optional<std::string> UncNameOf(const Mount &mount);

} // namespace files
