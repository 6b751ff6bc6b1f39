#include "files/beneath.h"

#include "files/entrynames.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <deque>

namespace files {

namespace {

// Enough for any honest chain of links; a loop ends here.
constexpr int kMaxLinkHops = 40;

// A part that names one entry of its folder, and never the folder itself or the one above.
bool IsOnePart(const std::string &part)
{
    return !part.empty() && part != "." && part != ".." && part.find('/') == std::string::npos;
}

// Whether the folder open at `fd` is where a file system (or a bind mount) is mounted, in a folder
// of the device `parentDevice`.
bool IsMountedOn(int fd, dev_t parentDevice)
{
    struct statx info {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_NO_AUTOMOUNT, STATX_BASIC_STATS, &info) != 0)
        return false;
    if ((info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0)
        return (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    // A kernel that does not say: another device is another file system.
    return makedev(info.stx_dev_major, info.stx_dev_minor) != parentDevice;
}

dev_t DeviceOf(int fd)
{
    struct stat info {};
    return ::fstat(fd, &info) == 0 ? info.st_dev : 0;
}

// Opens the folders of parts [0, count) below root, one at a time, no link followed, and no mount
// crossed from part `mountsFrom` on.
Reached OpenChain(int root, const std::vector<std::string> &parts, size_t count, size_t mountsFrom)
{
    Reached reached;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (!IsOnePart(parts[i])) {
            reached.error = EINVAL;
            reached.stoppedAt = i;
            return reached;
        }
    }
    FileDescriptor dir(::openat(root, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) {
        reached.error = errno;
        return reached;
    }
    for (size_t i = 0; i < count; ++i) {
        FileDescriptor next(::openat(dir.Get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) {
            // Linux answers a link here with ENOTDIR as often as with ELOOP: the entry itself says.
            int error = errno;
            struct stat info {};
            if ((error == ENOTDIR || error == ELOOP) &&
                ::fstatat(dir.Get(), parts[i].c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
                error = S_ISLNK(info.st_mode) ? ELOOP : ENOTDIR;
            reached.error = error;
            reached.stoppedAt = i;
            return reached;
        }
        if (i >= mountsFrom && IsMountedOn(next.Get(), DeviceOf(dir.Get()))) {
            reached.error = EXDEV;
            reached.stoppedAt = i;
            return reached;
        }
        dir = std::move(next);
    }
    reached.folder = std::move(dir);
    return reached;
}

// The system splits a link's target at "/" alone.
std::vector<std::string> TargetParts(const std::string &target) { return NameParts(target, "/"); }

} // namespace

std::optional<FileDescriptor> OpenFolder(const std::string &path)
{
    FileDescriptor dir(::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir)
        return std::nullopt;
    return dir;
}

Reached OpenParentBelow(int root, const std::vector<std::string> &parts, size_t mountsFrom)
{
    return OpenChain(root, parts, parts.empty() ? 0 : parts.size() - 1, mountsFrom);
}

Reached OpenFolderBelow(int root, const std::vector<std::string> &parts, size_t mountsFrom)
{
    return OpenChain(root, parts, parts.size(), mountsFrom);
}

bool ExistsBelow(int root, const std::vector<std::string> &parts)
{
    if (parts.empty())
        return false;
    const Reached parent = OpenParentBelow(root, parts);
    struct stat info {};
    return parent.folder && ::fstatat(parent.folder.Get(), parts.back().c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

RemovalResult RemoveBelow(int root, const std::vector<std::string> &parts, bool folderOnly, size_t mountsFrom)
{
    if (parts.empty())
        return {Removal::Kept};
    const Reached parent = OpenParentBelow(root, parts, mountsFrom);
    if (!parent.folder) {
        if (parent.error == ELOOP)
            return {Removal::ThroughLink, parent.stoppedAt};
        if (parent.error == EXDEV)
            return {Removal::ThroughMount, parent.stoppedAt};
        return {parent.error == ENOENT || parent.error == ENOTDIR ? Removal::Missing : Removal::Kept};
    }
    const char *leaf = parts.back().c_str();
    struct stat info {};
    if (::fstatat(parent.folder.Get(), leaf, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return {errno == ENOENT ? Removal::Missing : Removal::Kept};
    if (folderOnly && S_ISLNK(info.st_mode))
        return {Removal::ThroughLink, parts.size() - 1};
    if (folderOnly && !S_ISDIR(info.st_mode))
        return {Removal::Kept}; // something else took the folder's place
    if (S_ISDIR(info.st_mode) && parts.size() - 1 >= mountsFrom) {
        const FileDescriptor folder(::openat(parent.folder.Get(), leaf, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (folder && IsMountedOn(folder.Get(), DeviceOf(parent.folder.Get())))
            return {Removal::ThroughMount, parts.size() - 1};
    }
    const int flags = S_ISDIR(info.st_mode) ? AT_REMOVEDIR : 0;
    return {::unlinkat(parent.folder.Get(), leaf, flags) == 0 ? Removal::Removed : Removal::Kept};
}

bool LinkStaysInside(int root, const std::string &linkName, const std::string &target)
{
    if (target.empty() || target[0] == '/')
        return false;
    std::vector<std::string> at = EntryNameParts(linkName);
    if (at.empty())
        return false;
    at.pop_back(); // the link's folder
    std::deque<std::string> pending;
    for (std::string &part : TargetParts(target))
        pending.push_back(std::move(part));
    bool existing = true; // every part of `at` is a folder that is there
    int hops = 0;
    while (!pending.empty()) {
        const std::string part = std::move(pending.front());
        pending.pop_front();
        if (part == "..") {
            // Above a part that is not there yet, a later link could decide where ".." goes.
            if (!existing || at.empty())
                return false;
            at.pop_back();
            continue;
        }
        if (!existing) {
            at.push_back(part);
            continue;
        }
        const Reached dir = OpenChain(root, at, at.size(), kAnyMount);
        struct stat info {};
        if (!dir.folder || ::fstatat(dir.folder.Get(), part.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            existing = false;
            at.push_back(part);
            continue;
        }
        if (S_ISLNK(info.st_mode)) {
            if (++hops > kMaxLinkHops)
                return false;
            std::string next(static_cast<size_t>(info.st_size > 0 ? info.st_size : 4096) + 1, '\0');
            const ssize_t got = ::readlinkat(dir.folder.Get(), part.c_str(), next.data(), next.size());
            if (got <= 0 || static_cast<size_t>(got) >= next.size())
                return false;
            next.resize(static_cast<size_t>(got));
            if (next[0] == '/')
                return false;
            const std::vector<std::string> inner = TargetParts(next);
            pending.insert(pending.begin(), inner.begin(), inner.end());
            continue;
        }
        at.push_back(part);
        existing = S_ISDIR(info.st_mode);
    }
    return true;
}

} // namespace files
