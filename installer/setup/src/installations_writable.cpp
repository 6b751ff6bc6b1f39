#include "setup/installations.h"

#include "files/wholefile.h"
#include "installations_p.h"
#include "setup/storedfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <set>

namespace installer {

namespace {

// Deeper than any game's folders: a folder that deep is taken to stay.
constexpr int kMaxDepth = 256;

// Whether the folder open as `fd` (named `name` as the record names it) holds nothing that stays
// once the installation's entries go, however deep: only names that go, no link followed, no other
// file system mounted below.
bool Empties(int fd, const std::string &name, const std::function<bool(const std::string &)> &goes, int depth)
{
    struct stat folder {};
    if (depth > kMaxDepth || ::fstat(fd, &folder) != 0)
        return false;
    for (const std::string &leaf : files::NamesAt(fd)) {
        if (leaf == "." || leaf == "..")
            continue;
        const std::string path = name + "/" + leaf;
        struct stat info {};
        if (!goes(path) || ::fstatat(fd, leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        if (!S_ISDIR(info.st_mode))
            continue;
        const files::FileDescriptor below(::openat(fd, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!below || info.st_dev != folder.st_dev || !Empties(below.Get(), path, goes, depth + 1))
            return false;
    }
    return true;
}

} // namespace

std::vector<UnreadFile> Installations::UnwritableFolders(const std::string &folder,
                                                         const std::vector<RecordEntry> &entries,
                                                         const std::string &reachedAt) const
{
    // Each entry as Remove takes it: what stays (refused, changed, behind a link, not there) writes
    // nothing; a shortcut another installation keeps is written anew for it.
    const std::string own = RecordFolder(folder);
    const std::string real = reachedAt.empty() ? std::string() : RecordFolder(reachedAt);
    const std::set<std::string> listed = Listed(own, entries);
    const std::set<std::string> links = Listed(own, entries, true);
    const auto goes = [&](const std::string &path) {
        if (!listed.contains(path) || OtherOwner(own, path))
            return false;
        if (Within(path, own))
            return true;
        // A shortcut changed since the installer wrote it stays.
        const std::optional<Place> place = PlaceOf(own, path, false);
        const bool shortcut = place && (place->kind == Place::Desktop || place->kind == Place::Menu);
        return !shortcut || StillWritten(own, path, {path, std::nullopt});
    };
    std::vector<UnreadFile> out;
    std::set<std::string> seen;
    for (const RecordEntry &entry : entries) {
        const std::optional<std::string> path = Absolute(own, entry.path);
        if (!path || !seen.insert(*path).second)
            continue;
        const bool isFolder = entry.path.ends_with('/') || (!links.contains(*path) && HoldsListed(listed, *path));
        std::optional<Place> place = PlaceOf(own, *path, isFolder);
        if (!place)
            continue;
        const bool shortcutPlace = (place->kind == Place::Desktop || place->kind == Place::Menu) && !place->folderOnly;
        if (const std::optional<Owner> owner = OtherOwner(own, *path)) {
            if (!shortcutPlace || !owner->entry.shortcut)
                continue;
        } else if (shortcutPlace && ThereBelow(*place) && !StillWritten(own, *path, entry)) {
            continue;
        }
        std::string at = *path;
        if (!real.empty() && (place->kind == Place::Inside || place->kind == Place::InstallFolder)) {
            at = real + path->substr(own.size());
            place = InstallPlace(real, at, place->folderOnly);
        }
        if (!ThereBelow(*place))
            continue;
        const std::vector<std::string> parts = PathParts(place->relative);
        const files::Reached parent = OpenParentAt(place->root, parts, place->mountsFrom);
        if (!parent.folder)
            continue; // a link on the way: the removal names it
        // A folder goes only once empty, and never where a file system is mounted on it.
        if (place->folderOnly) {
            struct stat above {};
            struct stat itself {};
            const files::FileDescriptor fd(
                ::openat(parent.folder.Get(), parts.back().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!fd || ::fstat(parent.folder.Get(), &above) != 0 || ::fstat(fd.Get(), &itself) != 0 ||
                above.st_dev != itself.st_dev || !Empties(fd.Get(), *path, goes, 0))
                continue;
        }
        if (::faccessat(parent.folder.Get(), ".", W_OK | X_OK, AT_EACCESS) == 0)
            continue;
        const UnreadFile unwritable{Parent(at), {errno, std::generic_category()}};
        if (std::none_of(out.begin(), out.end(), [&](const UnreadFile &file) { return file.path == unwritable.path; }))
            out.push_back(unwritable);
    }
    return out;
}

} // namespace installer
