#include "setup/installations.h"

#include "files/wholefile.h"
#include "rar/beneath.h"
#include "rar/unrar.h"
#include "setup/setup.h"
#include "setup/storedfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace installer {

namespace fs = std::filesystem;

namespace {

// Enough passes for any nesting: each pass removes at least one entry or ends the removal.
constexpr int kPasses = 64;

bool Within(const std::string &path, const std::string &folder)
{
    return path == folder || (path.size() > folder.size() && path.starts_with(folder) &&
                              (folder == "/" || path[folder.size()] == '/'));
}

std::string Leaf(const std::string &path) { return path.substr(path.rfind('/') + 1); }

std::string Parent(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Below(const std::string &path, const std::string &folder)
{
    return path.substr(folder == "/" ? 1 : folder.size() + 1);
}

bool IsWebAddress(const std::string &target)
{
    return target.starts_with("http://") || target.starts_with("https://");
}

} // namespace

struct Installations::Place {
    enum Kind { Inside, InstallFolder, Above, Desktop, Menu } kind;
    std::string root; // opened as the user named it, links in it followed
    std::string relative;
    bool folderOnly;
};

Installations::Installations(SetupPaths paths) : m_paths(std::move(paths)) { Reload(); }

void Installations::Reload()
{
    m_records = ReadRecords(m_paths.registryFolder);
    std::sort(m_records.begin(), m_records.end(),
              [](const StoredRecord &a, const StoredRecord &b) { return a.record.folder < b.record.folder; });
    m_installed.clear();
    m_owners.clear();
    for (size_t i = 0; i < m_records.size(); ++i) {
        const Record &record = m_records[i].record;
        struct stat info {};
        if (record.Installed() && ::lstat((record.folder + "/install.log").c_str(), &info) == 0 && S_ISREG(info.st_mode))
            m_installed.insert(record.folder);
        for (const RecordEntry &entry : record.Owned()) {
            if (const std::optional<std::string> path = Absolute(record.folder, entry.path))
                m_owners.emplace(*path, std::make_pair(i, entry));
        }
    }
}

const StoredRecord *Installations::Find(const std::string &folder) const
{
    const std::string wanted = RecordFolder(folder);
    for (const StoredRecord &stored : m_records) {
        if (stored.record.folder == wanted)
            return &stored;
    }
    return nullptr;
}

std::vector<std::string> Installations::OthersInstalled(const std::string &folder) const
{
    std::vector<std::string> out;
    for (const std::string &other : m_installed) {
        if (other != RecordFolder(folder))
            out.push_back(other);
    }
    return out;
}

std::optional<std::string> Installations::Absolute(const std::string &folder, const std::string &entry)
{
    if (entry.empty() || !IsOneLine(entry))
        return std::nullopt;
    if (!entry.starts_with('/')) {
        if (!unrar::IsSafeEntryName(entry))
            return std::nullopt;
        std::string out = RecordFolder(folder);
        const std::vector<std::string> parts = unrar::EntryNameParts(entry);
        if (parts.empty())
            return std::nullopt;
        for (const std::string &part : parts)
            out += (out == "/" ? "" : "/") + part;
        return out;
    }
    for (const std::string &part : PathParts(entry)) {
        if (part == "." || part == "..")
            return std::nullopt;
    }
    return RecordFolder(entry);
}

bool Installations::Protected(const std::string &path) const
{
    std::vector<fs::path> kept = {"/", m_paths.homeFolder, m_paths.desktopFolder, m_paths.menuFolder,
                                  m_paths.registryFolder, m_paths.autostartFolder};
    kept.insert(kept.end(), m_paths.userFolders.begin(), m_paths.userFolders.end());
    for (const fs::path &folder : kept) {
        // The folder itself and every folder above it.
        if (!folder.empty() && Within(RecordFolder(folder.string()), path))
            return true;
    }
    return false;
}

std::optional<Installations::Place> Installations::PlaceOf(const std::string &folder, const std::string &path,
                                                           bool folderOnly) const
{
    const std::string own = RecordFolder(folder);
    if (!path.starts_with('/') || Protected(path))
        return std::nullopt;
    for (const StoredRecord &other : m_records) {
        const std::string &theirs = other.record.folder;
        if (theirs == own || !Within(path, theirs))
            continue;
        // Only our own folder inside theirs is ours.
        if (!(Within(own, theirs) && Within(path, own)))
            return std::nullopt;
    }
    if (path != own && Within(path, own))
        return Place{Place::Inside, own, Below(path, own), folderOnly};
    if (path == own)
        return Place{Place::InstallFolder, Parent(own), Leaf(own), true};
    if (Within(own, path)) {
        const std::string home = RecordFolder(m_paths.homeFolder.string());
        const std::string root = !home.empty() && Within(path, home) ? home : "/";
        return Place{Place::Above, root, Below(path, root), true};
    }
    const std::string desktop = RecordFolder(m_paths.desktopFolder.string());
    if (!desktop.empty() && Parent(path) == desktop && !folderOnly && path.ends_with(".desktop"))
        return Place{Place::Desktop, desktop, Leaf(path), false};
    const std::string menu = RecordFolder(m_paths.menuFolder.string());
    if (!menu.empty() && path != menu && Within(path, menu) && (folderOnly || path.ends_with(".desktop")))
        return Place{Place::Menu, menu, Below(path, menu), folderOnly};
    return std::nullopt;
}

bool Installations::MayTouch(const std::string &folder, const std::string &entry) const
{
    const std::optional<std::string> path = Absolute(folder, entry);
    return path && PlaceOf(folder, *path, entry.ends_with('/')).has_value();
}

std::optional<Installations::Owner> Installations::OtherOwner(const std::string &folder, const std::string &path,
                                                               bool installedOnly) const
{
    const std::string own = RecordFolder(folder);
    // The first installation in name order, as its latest run describes the path.
    std::optional<Owner> found;
    const auto [first, last] = m_owners.equal_range(path);
    for (auto it = first; it != last; ++it) {
        const Record &record = m_records[it->second.first].record;
        if (record.folder == own || (installedOnly && !m_installed.contains(record.folder)))
            continue;
        if (found && found->folder != record.folder)
            break;
        found = Owner{record.folder, it->second.second};
    }
    return found;
}

namespace {

unrar::Removal RemoveAt(const std::string &root, const std::string &relative, bool folderOnly)
{
    const std::optional<unrar::Fd> top = unrar::OpenFolder(root);
    if (!top)
        return errno == ENOENT ? unrar::Removal::Missing : unrar::Removal::Kept;
    const std::vector<std::string> parts = PathParts(relative);
    if (parts.empty())
        return unrar::Removal::Refused;
    const std::optional<unrar::Fd> parent = unrar::OpenParentBelow(top->Get(), parts);
    if (!parent) {
        if (errno == ELOOP)
            return unrar::Removal::Refused; // a link on the way
        return errno == ENOENT || errno == ENOTDIR ? unrar::Removal::Missing : unrar::Removal::Kept;
    }
    struct stat info {};
    if (::fstatat(parent->Get(), parts.back().c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? unrar::Removal::Missing : unrar::Removal::Kept;
    if (folderOnly && !S_ISDIR(info.st_mode))
        return unrar::Removal::Kept; // something else took the folder's place
    // A link is removed as itself; its target is never touched. A folder goes only when empty.
    return ::unlinkat(parent->Get(), parts.back().c_str(), S_ISDIR(info.st_mode) ? AT_REMOVEDIR : 0) == 0
               ? unrar::Removal::Removed
               : unrar::Removal::Kept;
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
        if (const std::optional<Owner> owner = OtherOwner(own, *path)) {
            report.shared.push_back(*path);
            RestoreShortcut(*path, *owner);
            continue;
        }
        if (std::optional<Place> place = PlaceOf(own, *path, entry.path.ends_with('/')))
            pending.push_back({*path, std::move(*place)});
        else
            report.refused.push_back(*path);
    }
    // A folder empties once its files are gone, which may be in a later pass.
    for (int pass = 0; pass < kPasses && !pending.empty(); ++pass) {
        const size_t before = pending.size();
        for (size_t i = pending.size(); i-- > 0;) {
            const Pending &item = pending[i];
            const unrar::Removal result = RemoveAt(item.place.root, item.place.relative, item.place.folderOnly);
            if (result == unrar::Removal::Kept)
                continue;
            if (result == unrar::Removal::Removed)
                report.removed.push_back(item.path);
            else if (result == unrar::Removal::Refused)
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

void Installations::RestoreShortcut(const std::string &path, const Owner &owner) const
{
    if (!owner.entry.shortcut)
        return;
    const Shortcut &shortcut = *owner.entry.shortcut;
    if (!IsWebAddress(shortcut.target)) {
        const std::optional<std::string> target = Absolute(owner.folder, shortcut.target);
        if (!shortcut.target.starts_with('/') || !target || *target == owner.folder || !Within(*target, owner.folder))
            return; // a record's word alone never makes a shortcut start something elsewhere
    }
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return;
    const std::string text = DesktopEntry(shortcut, owner.folder);
    std::string now;
    if (files::ReadWholeFile(path, now, O_NOFOLLOW) || now != text)
        (void)WriteShortcut(owner.folder, path, text);
}

bool Installations::TakeBackUnfinishedRuns()
{
    bool any = false;
    const std::vector<StoredRecord> records = m_records;
    for (const StoredRecord &stored : records) {
        if (!stored.record.HasUnfinished())
            continue;
        any = true;
        std::set<std::string> owned;
        for (const RecordEntry &entry : stored.record.Owned()) {
            if (const std::optional<std::string> path = Absolute(stored.record.folder, entry.path))
                owned.insert(*path);
        }
        (void)Remove(stored.record.folder, stored.record.Unfinished(), owned);
        (void)KeepFinishedRuns(stored);
    }
    if (any)
        Reload();
    return any;
}

} // namespace installer
