/*
 * Resolves and removes paths below a root folder by opening one folder handle per part with
 * O_NOFOLLOW, so no symbolic link on the way is ever followed. OpenChain does that walk;
 * OpenParentBelow, ExistsBelow and RemoveBelow build on it. LinkStaysInside instead walks a link's
 * target part by part, reading the links it meets on the disk, to tell whether the target ends
 * below the root. Fd owns one descriptor and closes it when destroyed; its move assignment swaps,
 * so the replaced descriptor is closed with the moved-from object.
 */
#include "rar/beneath.h"

#include "rar/unrar.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>

namespace unrar {

namespace {

// Enough for any honest chain of links; a loop ends here.
constexpr int kMaxLinkHops = 40;

// Opens the folders of parts [0, count) below root, one at a time, no link followed.
std::optional<Fd> OpenChain(int root, const std::vector<std::string> &parts, size_t count)
{
    // Starts from a new handle on the root, so the caller's descriptor is never closed here; after
    // a failed part the loop stops and dir stays invalid.
    Fd dir(::openat(root, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (size_t i = 0; i < count && dir.Valid(); ++i)
        dir = Fd(::openat(dir.Get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.Valid())
        return std::nullopt;
    return dir;
}

std::vector<std::string> TargetParts(const std::string &target)
{
    // The system splits a link's target at "/" alone.
    std::vector<std::string> parts;
    std::string part;
    // The appended "/" flushes the last part; "a//./b/.." gives a, b, "..", since empty parts and
    // "." are dropped but ".." is kept.
    for (const char c : target + "/") {
        if (c == '/') {
            if (!part.empty() && part != ".")
                parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    return parts;
}

} // namespace

Fd::~Fd()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::optional<Fd> OpenFolder(const std::string &path)
{
    Fd dir(::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.Valid())
        return std::nullopt;
    return dir;
}

std::optional<Fd> OpenParentBelow(int root, const std::vector<std::string> &parts)
{
    // All parts but the last: for "a/b/c" it opens a, then a/b, and returns a/b; with no parts,
    // the root itself.
    return OpenChain(root, parts, parts.empty() ? 0 : parts.size() - 1);
}

bool ExistsBelow(int root, const std::string &name)
{
    const std::vector<std::string> parts = EntryNameParts(name);
    if (parts.empty())
        return false;
    const std::optional<Fd> parent = OpenParentBelow(root, parts);
    struct stat info {};
    return parent && ::fstatat(parent->Get(), parts.back().c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

Removal RemoveBelow(int root, const std::string &name)
{
    if (!IsSafeEntryName(name))
        return Removal::Refused;
    const std::vector<std::string> parts = EntryNameParts(name);
    if (parts.empty())
        return Removal::Refused;
    Fd dir(::openat(root, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (size_t i = 0; i + 1 < parts.size() && dir.Valid(); ++i) {
        Fd next(::openat(dir.Get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.Valid()) {
            struct stat info {};
            // Only a link on the way refuses; a missing part or a file there leaves nothing to
            // remove.
            if (::fstatat(dir.Get(), parts[i].c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode))
                return Removal::Refused;
            return Removal::Missing; // missing, or a file where a folder would be
        }
        dir = std::move(next);
    }
    if (!dir.Valid())
        return Removal::Kept;
    const char *leaf = parts.back().c_str();
    struct stat info {};
    if (::fstatat(dir.Get(), leaf, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Removal::Missing : Removal::Kept;
    // A link is removed as itself; its target is never touched.
    const int flags = S_ISDIR(info.st_mode) ? AT_REMOVEDIR : 0;
    // A folder that still holds files fails here and is reported as Kept.
    return ::unlinkat(dir.Get(), leaf, flags) == 0 ? Removal::Removed : Removal::Kept;
}

bool LinkStaysInside(int root, const std::string &linkName, const std::string &target)
{
    if (target.empty() || target[0] == '/')
        return false;
    std::vector<std::string> at = EntryNameParts(linkName);
    if (at.empty())
        return false;
    // `at` holds the resolved folder parts below the root, starting at the folder that will hold
    // the link.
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
        // Each lookup reopens the chain from the root, so every resolved part is reached only
        // through real folders.
        const std::optional<Fd> dir = OpenChain(root, at, at.size());
        struct stat info {};
        if (!dir || ::fstatat(dir->Get(), part.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            existing = false;
            at.push_back(part);
            continue;
        }
        if (S_ISLNK(info.st_mode)) {
            if (++hops > kMaxLinkHops)
                return false;
            // One byte more than the link's size reveals a truncated read; a size of 0 falls back
            // to 4096.
            std::string next(static_cast<size_t>(info.st_size > 0 ? info.st_size : 4096) + 1, '\0');
            const ssize_t got = ::readlinkat(dir->Get(), part.c_str(), next.data(), next.size());
            if (got <= 0 || static_cast<size_t>(got) >= next.size())
                return false;
            next.resize(static_cast<size_t>(got));
            if (next[0] == '/')
                return false;
            const std::vector<std::string> inner = TargetParts(next);
            // The link's parts replace it, before the rest: with at = [d], target "c/x" and d/c ->
            // "..", pending becomes "..", x, so at goes to [] and then [x].
            pending.insert(pending.begin(), inner.begin(), inner.end());
            continue;
        }
        at.push_back(part);
        // A file mid-path makes every later part count as not there, so only downward parts may
        // follow.
        existing = S_ISDIR(info.st_mode);
    }
    return true;
}

} // namespace unrar
