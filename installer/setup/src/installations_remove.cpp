#include "setup/installations.h"

#include "files/wholefile.h"
#include "installations_p.h"
#include "setup/desktopentry.h"
#include "setup/storedfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace installer {

namespace {

// Enough passes for any nesting: each pass removes at least one entry or ends the removal.
constexpr int kPasses = 64;

enum class Removal { Removed, Missing, Kept, Refused };

Removal RemoveAt(const std::string &root, const std::string &relative, bool folderOnly)
{
    const std::vector<std::string> parts = PathParts(relative);
    if (parts.empty())
        return Removal::Refused;
    const files::Reached parent = OpenParentAt(root, parts);
    if (!parent.folder) {
        if (parent.error == ELOOP)
            return Removal::Refused; // a link on the way
        return parent.error == ENOENT || parent.error == ENOTDIR ? Removal::Missing : Removal::Kept;
    }
    struct stat info {};
    if (::fstatat(parent.folder.Get(), parts.back().c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Removal::Missing : Removal::Kept;
    if (folderOnly && !S_ISDIR(info.st_mode))
        return Removal::Kept; // something else took the folder's place
    // A link is removed as itself; its target is never touched. A folder goes only when empty.
    return ::unlinkat(parent.folder.Get(), parts.back().c_str(), S_ISDIR(info.st_mode) ? AT_REMOVEDIR : 0) == 0
               ? Removal::Removed
               : Removal::Kept;
}

} // namespace

RemovalReport Installations::Remove(const std::string &folder, const std::vector<RecordEntry> &entries,
                                    const std::set<std::string> &keep) const
{
    const std::string own = RecordFolder(folder);
    RemovalReport report;
    struct Pending {
        std::string path;
        Place place;
    };
    std::vector<Pending> pending;
    std::set<std::string> seen;
    for (const RecordEntry &entry : entries) {
        const std::optional<std::string> path = Absolute(own, entry.path);
        if (!path) {
            report.refused.push_back(entry.path);
            continue;
        }
        if (keep.contains(*path) || !seen.insert(*path).second)
            continue;
        std::optional<Place> place = PlaceOf(own, *path, entry.path.ends_with('/'));
        if (!place) {
            report.refused.push_back(*path);
            continue;
        }
        if (const std::optional<Owner> owner = OtherOwner(own, *path)) {
            report.shared.push_back(*path);
            RestoreShortcut(*path, entry, own, *owner);
            continue;
        }
        // A shortcut file goes only while it is the one the installer wrote: the user's own file
        // of that name, or one the user changed, stays.
        const bool shortcutPlace = place->kind == Place::Desktop || place->kind == Place::Menu;
        if (shortcutPlace && !place->folderOnly && ThereBelow(*place) && !StillWritten(own, *path, entry)) {
            report.refused.push_back(*path);
            continue;
        }
        pending.push_back({*path, std::move(*place)});
    }
    // A folder empties once its files are gone, which may be in a later pass.
    for (int pass = 0; pass < kPasses && !pending.empty(); ++pass) {
        const size_t before = pending.size();
        for (size_t i = pending.size(); i-- > 0;) {
            const Pending &item = pending[i];
            const Removal result = RemoveAt(item.place.root, item.place.relative, item.place.folderOnly);
            if (result == Removal::Kept)
                continue;
            if (result == Removal::Removed)
                report.removed.push_back(item.path);
            else if (result == Removal::Refused)
                report.refused.push_back(item.path);
            pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
        }
        if (pending.size() == before)
            break;
    }
    for (const Pending &item : pending)
        report.kept.push_back(item.path);
    return report;
}

bool Installations::ThereBelow(const Place &place) const
{
    const std::vector<std::string> parts = PathParts(place.relative);
    if (parts.empty())
        return false;
    const files::Reached parent = OpenParentAt(place.root, parts);
    struct stat info {};
    return parent.folder && ::fstatat(parent.folder.Get(), parts.back().c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

std::optional<std::string> Installations::ReadBelow(const Place &place) const
{
    const std::vector<std::string> parts = PathParts(place.relative);
    if (parts.empty())
        return std::nullopt;
    const files::Reached parent = OpenParentAt(place.root, parts);
    std::string text;
    if (!parent.folder || !IsPlainFileAt(parent.folder.Get(), parts.back()) ||
        files::ReadWholeFileAt(parent.folder.Get(), parts.back(), text, O_NOFOLLOW | O_NONBLOCK))
        return std::nullopt;
    return text;
}

bool Installations::StillWritten(const std::string &folder, const std::string &path, const RecordEntry &entry) const
{
    if (!entry.shortcut)
        return false; // a bare line of the earliest records says nothing of the text
    const std::optional<Place> place = PlaceOf(folder, path, false);
    const std::optional<std::string> text = place ? ReadBelow(*place) : std::nullopt;
    if (!text)
        return false;
    const Shortcut &shortcut = *entry.shortcut;
    if (!shortcut.fingerprint.empty() && Fingerprint(*text) == shortcut.fingerprint)
        return true;
    // What the installer writes for it, whether its target is a program or opens with another.
    const std::string work = RecordFolder(folder);
    return *text == DesktopEntry(shortcut, work, true) || *text == DesktopEntry(shortcut, work, false);
}

std::error_code Installations::WriteShortcut(const std::string &folder, const std::string &file,
                                             const std::string &text) const
{
    const std::optional<std::string> path = Absolute(folder, file);
    const std::optional<Place> place = path ? PlaceOf(folder, *path, false) : std::nullopt;
    if (!place || (place->kind != Place::Desktop && place->kind != Place::Menu))
        return std::make_error_code(std::errc::permission_denied);
    // Menus and desktops start only entries their owner may run.
    return WriteBelow(place->root, place->relative, text, 0755);
}

void Installations::RestoreShortcut(const std::string &path, const RecordEntry &own, const std::string &folder,
                                    const Owner &owner) const
{
    if (!owner.entry.shortcut)
        return;
    const Shortcut &shortcut = *owner.entry.shortcut;
    if (!IsWebAddress(shortcut.target)) {
        const std::optional<std::string> target = Absolute(owner.folder, shortcut.target);
        if (!shortcut.target.starts_with('/') || !target || *target == owner.folder || !Within(*target, owner.folder))
            return; // a record's word alone never makes a shortcut start something elsewhere
    }
    // The user's own file at the shortcut's place stays as it is.
    if (!StillWritten(folder, path, own) && !StillWritten(owner.folder, path, owner.entry))
        return;
    const std::string text = DesktopEntry(shortcut, owner.folder);
    std::string now;
    if (files::ReadWholeFile(path, now, O_NOFOLLOW) || now != text)
        (void)WriteShortcut(owner.folder, path, text);
}

} // namespace installer
