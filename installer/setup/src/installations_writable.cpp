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
    const std::string own = RecordFolder(folder);
    const RemovalPlan plan = PlanRemoval(own, entries, {}, reachedAt);
    // A folder of the installation's empties of what Remove takes of all its entries.
    std::vector<RecordEntry> all = entries;
    if (const StoredRecord *stored = Find(own)) {
        for (const RecordRun &run : stored->record.runs)
            all.insert(all.end(), run.entries.begin(), run.entries.end());
    }
    std::set<std::string> goes;
    for (const Planned &item : PlanRemoval(own, all, {}, reachedAt).removals)
        goes.insert(item.named);
    const auto going = [&goes](const std::string &path) { return goes.contains(path); };

    // What goes where it is, and the shortcuts written anew for the installation that keeps them.
    std::vector<const Planned *> writes;
    for (const Planned &item : plan.removals)
        writes.push_back(&item);
    for (const Planned &item : plan.shared) {
        const bool shortcutPlace = (item.place.kind == Place::Desktop || item.place.kind == Place::Menu) &&
                                   !item.place.folderOnly;
        if (shortcutPlace && item.owner->entry.shortcut)
            writes.push_back(&item);
    }
    std::vector<UnreadFile> out;
    for (const Planned *item : writes) {
        const Place &place = item->place;
        if (!ThereBelow(place))
            continue;
        const std::vector<std::string> parts = PathParts(place.relative);
        const files::Reached parent = OpenParentAt(place.root, parts, place.mountsFrom);
        if (!parent.folder)
            continue; // a link on the way: the removal names it
        // A folder goes only once empty, and never where a file system is mounted on it.
        if (place.folderOnly) {
            struct stat above {};
            struct stat itself {};
            const files::FileDescriptor fd(
                ::openat(parent.folder.Get(), parts.back().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!fd || ::fstat(parent.folder.Get(), &above) != 0 || ::fstat(fd.Get(), &itself) != 0 ||
                above.st_dev != itself.st_dev || !Empties(fd.Get(), item->named, going, 0))
                continue;
        }
        if (::faccessat(parent.folder.Get(), ".", W_OK | X_OK, AT_EACCESS) == 0)
            continue;
        const UnreadFile unwritable{Parent(item->path), {errno, std::generic_category()}};
        if (std::none_of(out.begin(), out.end(), [&](const UnreadFile &file) { return file.path == unwritable.path; }))
            out.push_back(unwritable);
    }
    return out;
}

} // namespace installer
