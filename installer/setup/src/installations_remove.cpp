#include "setup/installations.h"

#include "files/wholefile.h"
#include "installations_p.h"
#include "setup/desktopentry.h"
#include "setup/storedfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace installer {

namespace {

// Enough passes for any nesting: each pass removes at least one entry or ends the removal.
constexpr int kPasses = 64;
// A shortcut the installer writes is a dozen lines.
constexpr uint64_t kMaxShortcutBytes = 1u << 20;

// The place's entry removed, reached one folder at a time from its root without following a link
// and, in the install folder, without entering what is mounted there.
files::RemovalResult RemoveAt(const std::string &root, const std::vector<std::string> &parts, bool folderOnly,
                              size_t mountsFrom)
{
    const std::optional<files::FileDescriptor> top = files::OpenFolder(root);
    if (!top)
        return {errno == ENOENT ? files::Removal::Missing : files::Removal::Kept};
    return files::RemoveBelow(top->Get(), parts, folderOnly, mountsFrom);
}

// The path of the link that stands at part `link` of the parts below the root.
std::string LinkPath(const std::string &root, const std::vector<std::string> &parts, size_t link)
{
    std::string path = root;
    for (size_t i = 0; i <= link && i < parts.size(); ++i)
        path += (path.ends_with('/') ? "" : "/") + parts[i];
    return path;
}

} // namespace

Installations::RemovalPlan Installations::PlanRemoval(const std::string &folder,
                                                     const std::vector<RecordEntry> &entries,
                                                     const std::set<std::string> &keep,
                                                     const std::string &reachedAt, bool takeBack) const
{
    const std::string own = RecordFolder(folder);
    const std::string real = reachedAt.empty() ? std::string() : RecordFolder(reachedAt);
    RemovalPlan plan;
    plan.listed = Listed(own, entries);
    plan.links = Listed(own, entries, true);
    for (const RecordEntry &entry : entries) {
        const std::optional<std::string> path = Absolute(own, entry.path);
        if (!path) {
            plan.report.refused.push_back(entry.path);
            continue;
        }
        if (keep.contains(*path) || !plan.seen.insert(*path).second)
            continue;
        // A folder of the installation's is one whatever stands at its name now: a link there is
        // a link on the way, never removed. Its own link is no folder, whatever lies below it.
        const bool folder =
            entry.path.ends_with('/') || (!plan.links.contains(*path) && HoldsListed(plan.listed, *path));
        std::optional<Place> place = PlaceOf(own, *path, folder);
        if (!place) {
            plan.report.refused.push_back(*path);
            continue;
        }
        if (std::optional<Owner> owner = OtherOwner(own, *path, !takeBack)) {
            plan.report.shared.push_back(*path);
            plan.shared.push_back({*path, *path, entry, std::move(*place), std::move(owner)});
            continue;
        }
        // A shortcut file goes only while it is the one the installer wrote: the user's own file
        // of that name, or one the user changed, stays.
        const bool shortcutPlace = place->kind == Place::Desktop || place->kind == Place::Menu;
        if (shortcutPlace && !place->folderOnly && ThereBelow(*place) && !StillWritten(own, *path, entry)) {
            (entry.shortcut ? plan.report.changed : plan.report.refused).push_back(*path);
            continue;
        }
        std::string at = *path;
        if (!real.empty() && (place->kind == Place::Inside || place->kind == Place::InstallFolder)) {
            at = real + path->substr(own.size());
            place = InstallPlace(real, at, place->folderOnly);
        }
        plan.removals.push_back({at, *path, entry, std::move(*place)});
    }
    return plan;
}

RemovalReport Installations::Remove(const std::string &folder, const std::vector<RecordEntry> &entries,
                                    const std::set<std::string> &keep, const std::string &reachedAt,
                                    bool takeBack) const
{
    const std::string own = RecordFolder(folder);
    const std::string real = reachedAt.empty() ? std::string() : RecordFolder(reachedAt);
    RemovalPlan plan = PlanRemoval(own, entries, keep, reachedAt, takeBack);
    RemovalReport report = std::move(plan.report);
    for (const Planned &shared : plan.shared)
        RestoreShortcut(shared.path, shared.entry, own, *shared.owner);
    std::vector<Planned> &pending = plan.removals;
    const std::set<std::string> &listed = plan.listed;
    const std::set<std::string> &links = plan.links;
    const std::set<std::string> &seen = plan.seen;
    // A path where it is removed, as the record names it.
    const auto named = [&](const std::string &path) {
        return real.empty() || !Within(path, real) ? path : own + path.substr(real.size());
    };
    // A link in the install folder where the installation made nothing is the user's own: what a
    // record names behind it was never the installation's.
    const auto usersOwnLink = [&](const std::string &link) {
        const std::string name = named(link);
        return name != own && Within(name, own) && !keep.contains(name) && !seen.contains(name);
    };
    // A folder empties once its files are gone, which may be in a later pass.
    for (int pass = 0; pass < kPasses && !pending.empty(); ++pass) {
        const size_t before = pending.size();
        for (size_t i = pending.size(); i-- > 0;) {
            const Planned &item = pending[i];
            const std::vector<std::string> parts = PathParts(item.place.relative);
            const files::RemovalResult result =
                RemoveAt(item.place.root, parts, item.place.folderOnly, item.place.mountsFrom);
            switch (result.removal) {
            case files::Removal::Kept:
                continue;
            case files::Removal::Removed:
                report.removed.push_back(item.path);
                break;
            case files::Removal::Missing:
                break;
            case files::Removal::ThroughLink: {
                const std::string link = LinkPath(item.place.root, parts, result.link);
                if (usersOwnLink(link)) {
                    report.refused.push_back(item.path);
                    break;
                }
                // The extraction writes through no link: behind its own, the run made nothing.
                if (links.contains(named(link)))
                    break;
                if (item.place.kind != Place::Above)
                    report.throughLink.push_back({item.path, link});
                report.left.push_back(item.entry);
                break;
            }
            case files::Removal::ThroughMount:
                report.throughLink.push_back({item.path, LinkPath(item.place.root, parts, result.link), true});
                report.left.push_back(item.entry);
                break;
            }
            pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
        }
        if (pending.size() == before)
            break;
    }
    for (const Planned &item : pending) {
        report.kept.push_back(item.path);
        report.left.push_back(item.entry);
        // A folder that stays for a file the record does not list holds a file of the user's.
        const files::Reached reached = OpenFolderAt(item.place.root, PathParts(item.place.relative), item.place.mountsFrom);
        if (reached.folder) {
            const std::vector<std::string> names = files::NamesAt(reached.folder.Get());
            if (std::any_of(names.begin(), names.end(), [&](const std::string &name) {
                    return name != "." && name != ".." && !listed.contains(named(item.path + "/" + name));
                }))
                report.holdsOthers.push_back(item.path);
        }
    }
    return report;
}

std::set<std::string> Installations::Listed(const std::string &folder, const std::vector<RecordEntry> &entries,
                                            bool linksOnly) const
{
    std::set<std::string> listed;
    const auto add = [&](const std::vector<RecordEntry> &some) {
        for (const RecordEntry &entry : some) {
            const std::optional<std::string> path = Absolute(folder, entry.path);
            if (path && (entry.link || !linksOnly))
                listed.insert(*path);
        }
    };
    add(entries);
    if (const StoredRecord *stored = Find(folder)) {
        for (const RecordRun &run : stored->record.runs)
            add(run.entries);
    }
    return listed;
}

bool Installations::HoldsListed(const std::set<std::string> &listed, const std::string &path)
{
    const auto below = listed.lower_bound(path + "/");
    return below != listed.end() && below->starts_with(path + "/");
}

bool Installations::ThereBelow(const Place &place) const
{
    const std::vector<std::string> parts = PathParts(place.relative);
    if (parts.empty())
        return false;
    const files::Reached parent = OpenParentAt(place.root, parts, place.mountsFrom);
    struct stat info {};
    return parent.folder && ::fstatat(parent.folder.Get(), parts.back().c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

std::error_code Installations::ReadBelow(const Place &place, std::string &text) const
{
    const std::vector<std::string> parts = PathParts(place.relative);
    if (parts.empty())
        return std::make_error_code(std::errc::invalid_argument);
    const files::Reached parent = OpenParentAt(place.root, parts, place.mountsFrom);
    if (!parent.folder)
        return {parent.error, std::generic_category()};
    return files::ReadPlainFileAt(parent.folder.Get(), parts.back(), kMaxShortcutBytes, text);
}

std::vector<UnreadFile> Installations::UnreadableShortcuts(const std::string &folder,
                                                           const std::vector<RecordEntry> &entries) const
{
    std::vector<UnreadFile> out;
    for (const RecordEntry &entry : entries) {
        const std::optional<std::string> path = Absolute(folder, entry.path);
        const std::optional<Place> place = path ? PlaceOf(folder, *path, entry.path.ends_with('/')) : std::nullopt;
        if (!place || place->folderOnly || (place->kind != Place::Desktop && place->kind != Place::Menu))
            continue;
        // Not there, or a link on the way to it (the removal names that link): nothing to read.
        std::string text;
        const std::error_code error = ReadBelow(*place, text);
        if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory &&
            error != std::errc::too_many_symbolic_link_levels &&
            std::none_of(out.begin(), out.end(), [&](const UnreadFile &file) { return file.path == *path; }))
            out.push_back({*path, error});
    }
    return out;
}

std::optional<std::string> Installations::ShortcutFingerprint(const std::string &folder, const std::string &path) const
{
    const std::optional<Place> place = PlaceOf(folder, path, false);
    std::string text;
    if (!place || (place->kind != Place::Desktop && place->kind != Place::Menu) || ReadBelow(*place, text))
        return std::nullopt;
    return Fingerprint(text);
}

bool Installations::StillWritten(const std::string &folder, const std::string &path, const RecordEntry &entry) const
{
    const std::optional<Place> place = PlaceOf(folder, path, false);
    std::string text;
    if (!place || ReadBelow(*place, text))
        return false;
    // Every text the installation's record kept for the shortcut is the installer's: a reinstall
    // from another disk writes it anew.
    const std::string work = RecordFolder(folder);
    std::vector<Shortcut> written;
    if (entry.shortcut)
        written.push_back(*entry.shortcut);
    if (const StoredRecord *stored = Find(work)) {
        for (const RecordRun &run : stored->record.runs) {
            for (const RecordEntry &other : run.entries) {
                if (other.shortcut && Absolute(work, other.path) == path)
                    written.push_back(*other.shortcut);
            }
        }
    }
    const std::string fingerprint = Fingerprint(text);
    return std::any_of(written.begin(), written.end(), [&](const Shortcut &shortcut) {
        // An earlier installer kept no fingerprint: what it writes for the shortcut, whether its
        // target is a program or opens with another.
        return shortcut.fingerprint == fingerprint || text == DesktopEntry(shortcut, work, true) ||
               text == DesktopEntry(shortcut, work, false);
    });
}

std::error_code Installations::WriteShortcut(const std::string &folder, const std::string &file,
                                             const std::string &text, const TemporaryJournal &journal) const
{
    const std::optional<std::string> path = Absolute(folder, file);
    const std::optional<Place> place = path ? PlaceOf(folder, *path, false) : std::nullopt;
    if (!place || (place->kind != Place::Desktop && place->kind != Place::Menu))
        return std::make_error_code(std::errc::permission_denied);
    // Menus and desktops start only entries their owner may run.
    return WriteBelow(place->root, place->relative, text, 0755, journal);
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
    const std::optional<Place> place = PlaceOf(owner.folder, path, false);
    std::string now;
    if (place && (ReadBelow(*place, now) || now != text))
        (void)WriteShortcut(owner.folder, path, text);
}

} // namespace installer
