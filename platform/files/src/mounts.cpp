/*
 * Parses a mount table in the /proc/mounts format and answers questions about mounts: which one
 * holds a path, whether its file system is a network one, what Windows drive kind it is, and the
 * UNC name of a network source. Fields split on spaces and tabs, with three-digit octal escapes
 * undone. Drive kind comes from the file system type and, for /dev sources, from the removable
 * flag under the given block-device folder, trying the partition before its whole disk.
 */
#include "files/mounts.h"
#include "files/wholefile.h"

#include <array>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <optional>

namespace files {

namespace {

// A backslash and three octal digits become that byte, e.g. a\040b becomes "a b"; anything else is
// copied unchanged.
std::string DecodeOctal(std::string_view field)
{
    auto digit = [](char c) { return c >= '0' && c <= '7'; };
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && digit(field[i + 1]) && digit(field[i + 2]) &&
            digit(field[i + 3])) {
            int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            // Masking keeps values above 255, up to \777, within one byte.
            out.push_back(static_cast<char>(value & 0xFF));
            i += 3;
            continue;
        }
        out.push_back(field[i]);
    }
    return out;
}

// Splits on runs of spaces and tabs; empty fields never appear, so leading or doubled blanks are
// harmless.
std::vector<std::string_view> Fields(std::string_view line)
{
    std::vector<std::string_view> fields;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i > start)
            fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

// A kernel attribute that starts with "1"; nothing when it is not a regular file at the end of its
// links (never waited on).
std::optional<bool> ReadFlag(const std::string &file)
{
    constexpr uint64_t kMaxAttributeBytes = 64 * 1024;
    std::string text;
    if (ReadPlainFile(file, kMaxAttributeBytes, text, Links::Followed))
        return std::nullopt;
    return text.starts_with('1');
}

// sdb1 -> sdb, mmcblk0p1 -> mmcblk0, nvme0n1p2 -> nvme0n1: the whole disk of a partition.
std::string ParentDevice(std::string name)
{
    while (!name.empty() && std::isdigit(static_cast<unsigned char>(name.back())))
        name.pop_back();
    // The p goes only after a digit, so sdp1 becomes sdp, not sd.
    if (name.size() >= 2 && name.back() == 'p' && std::isdigit(static_cast<unsigned char>(name[name.size() - 2])))
        name.pop_back();
    return name;
}

} // namespace

// Keeps the first three decoded fields of each line, in table order; shorter lines and lines
// starting with # are skipped, and a last line without a newline is still read.
std::vector<Mount> ParseMountTable(std::string_view text)
{
    std::vector<Mount> mounts;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        auto fields = Fields(text.substr(start, end - start));
        start = end + 1;
        // front() is safe because Fields never yields an empty field.
        if (fields.size() < 3 || fields[0].front() == '#')
            continue;
        mounts.push_back({DecodeOctal(fields[0]), DecodeOctal(fields[1]), DecodeOctal(fields[2])});
    }
    return mounts;
}

// Exact, case-sensitive match against the list, so fuse.sshfs counts while other fuse types do
// not.
bool IsNetworkFileSystem(std::string_view type)
{
    static constexpr std::array<std::string_view, 18> kNetwork = {
        "nfs",  "nfs4",       "cifs",        "smb3",        "smbfs",    "ncpfs", "afs",   "coda",  "ceph",
        "9p",   "fuse.sshfs", "sshfs",       "fuse.rclone", "davfs",    "fuse.davfs2", "glusterfs",
        "fuse.glusterfs",     "lustre"};
    for (auto name : kNetwork) {
        if (type == name)
            return true;
    }
    return false;
}

// Picks the mount whose point equals the path or is a whole-component prefix of it, preferring the
// longest point and, on ties, the later entry; / holds every path. Example: /mnt/a holds /mnt/a/b
// but not /mnt/ab. No match gives null.
const Mount *FindMount(const std::vector<Mount> &mounts, std::string_view path)
{
    const Mount *best = nullptr;
    size_t bestLength = 0;
    for (const auto &mount : mounts) {
        std::string_view point = mount.mountPoint;
        // Trailing slashes are trimmed but a lone / is kept.
        while (point.size() > 1 && point.back() == '/')
            point.remove_suffix(1);
        bool holds = point == "/" || path == point ||
                     (path.size() > point.size() && path.substr(0, point.size()) == point && path[point.size()] == '/');
        // Empty or relative mount points are never chosen.
        if (!holds || point.empty() || point.front() != '/')
            continue;
        size_t length = point == "/" ? 0 : point.size();
        if (best == nullptr || length >= bestLength) {
            best = &mount;
            bestLength = length;
        }
    }
    return best;
}

// Checked in order: network types are remote, iso9660 and udf are CD-ROM, tmpfs and ramfs are RAM
// disks, a /dev source with a removable flag is removable, and everything else is fixed.
int32_t MountDriveType(const Mount &mount, const std::string &sysBlock)
{
    const auto &type = mount.type;
    if (IsNetworkFileSystem(type))
        return kDriveRemote;
    if (type == "iso9660" || type == "udf")
        return kDriveCdRom;
    if (type == "tmpfs" || type == "ramfs")
        return kDriveRamDisk;
    std::string_view source = mount.source;
    if (source.substr(0, 5) == "/dev/") {
        std::string device(source);
        std::array<char, PATH_MAX> real{};
        // /dev/mapper and /dev/disk/by-* names are links to the kernel's device name.
        if (::realpath(device.c_str(), real.data()) != nullptr)
            device = real.data();
        // Everything after the last slash; with no slash, npos + 1 wraps to 0 and the whole text
        // is taken.
        auto name = device.substr(device.find_last_of('/') + 1);
        if (!name.empty()) {
            const std::optional<bool> own = ReadFlag(sysBlock + "/" + name + "/removable");
            // The partition's own flag decides when it can be read; only when it cannot does the
            // whole disk's flag count, and neither readable means fixed.
            if (own ? *own : ReadFlag(sysBlock + "/" + ParentDevice(name) + "/removable").value_or(false))
                return kDriveRemovable;
        }
    }
    return kDriveFixed;
}

// Accepts //server/share and server:/export sources, dropping a user@ before the server and
// keeping a bracketed IPv6 server with its brackets. Empty components are skipped:
// user@host:/srv//data gives \\host\srv\data. A source in neither form gives nothing.
std::optional<std::string> UncNameOf(const Mount &mount)
{
    std::string_view source = mount.source;
    std::string server;
    std::string_view rest;
    if (source.size() > 2 && source[0] == '/' && source[1] == '/') {
        source.remove_prefix(2);
        auto slash = source.find('/');
        server = std::string(source.substr(0, slash));
        rest = slash == std::string_view::npos ? std::string_view{} : source.substr(slash);
    } else {
        auto colon = source.find(':');
        if (source.empty() || source.front() == '[') {
            // [v6 address]:/export
            auto close = source.find(']');
            if (close == std::string_view::npos || close + 1 >= source.size() || source[close + 1] != ':')
                return std::nullopt;
            colon = close + 1;
        }
        // A colon at the start or a source beginning with / names no server.
        if (colon == std::string_view::npos || colon == 0 || source.front() == '/')
            return std::nullopt;
        server = std::string(source.substr(0, colon));
        rest = source.substr(colon + 1);
        if (auto at = server.rfind('@'); at != std::string::npos)
            server.erase(0, at + 1);
    }
    if (server.empty())
        return std::nullopt;
    std::string unc = "\\\\" + server;
    size_t i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && rest[i] == '/')
            ++i;
        size_t start = i;
        while (i < rest.size() && rest[i] != '/')
            ++i;
        if (i > start)
            unc += "\\" + std::string(rest.substr(start, i - start));
    }
    return unc;
}

} // namespace files
