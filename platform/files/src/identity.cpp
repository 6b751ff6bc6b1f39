/*
 * Identifies files by device and inode number. IdentityOf stats a single path, following its last
 * link or not; IdentitiesUp opens a folder and climbs through ".." descriptor by descriptor,
 * collecting each folder's identity from the start up to the root.
 */
#include "files/identity.h"

#include "files/filedescriptor.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace files {

namespace {

std::optional<Identity> IdentityAt(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return std::nullopt;
    return Identity{info.st_dev, info.st_ino};
}

} // namespace

std::optional<Identity> IdentityOf(const std::string &path, bool followLast)
{
    struct stat info {};
    if (path.empty() || (followLast ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0)
        return std::nullopt;
    return Identity{info.st_dev, info.st_ino};
}

std::vector<Identity> IdentitiesUp(const std::string &path)
{
    std::vector<Identity> out;
    // O_PATH needs no read permission on the folder; an empty path or a failed open gives an empty
    // list.
    FileDescriptor at(path.empty() ? -1 : ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    while (at) {
        const std::optional<Identity> here = IdentityAt(at.Get());
        // The root is its own parent.
        if (!here || (!out.empty() && out.back() == *here))
            break;
        out.push_back(*here);
        at = FileDescriptor(::openat(at.Get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    return out;
}

} // namespace files
