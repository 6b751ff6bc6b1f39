#include "setup/installations.h"

#include "files/wholefile.h"
#include "rar/beneath.h"
#include "rar/unrar.h"
#include "setup/installsettings.h"
#include "setup/setup.h"
#include "setup/storedfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>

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

// The folder that paths of and around an installation are reached from: the home as the user's
// environment names it (links in its own path are the user's), else the root.
std::string RootOf(const std::string &path, const fs::path &homeFolder)
{
    const std::string home = RecordFolder(homeFolder.string());
    return !home.empty() && home != "/" && path != home && Within(path, home) ? home : "/";
}

bool IsPlainFileAt(int fd, const std::string &name)
{
    struct stat info {};
    return ::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode);
}

} // namespace

struct Installations::Place {
    enum Kind { Inside, InstallFolder, Above, Desktop, Menu } kind;
    std::string root; // opened as the user named it, links in it followed
    std::string relative; // below the root, every part opened without following a link
    bool folderOnly;
};

Installations::Installations(SetupPaths paths) : m_paths(std::move(paths))
{
    std::vector<fs::path> kept = {"/", m_paths.homeFolder, m_paths.desktopFolder, m_paths.menuFolder,
                                  m_paths.registryFolder, m_paths.autostartFolder};
    kept.insert(kept.end(), m_paths.userFolders.begin(), m_paths.userFolders.end());
    for (const fs::path &folder : kept) {
        if (folder.empty())
            continue;
        // As named, and as reached through the links in its path.
        m_protected.push_back(RecordFolder(folder.string()));
        std::error_code error;
        if (const fs::path real = fs::weakly_canonical(folder, error); !error)
            m_protected.push_back(RecordFolder(real.string()));
    }
    Reload();
}

void Installations::Reload()
{
    m_records = ReadRecords(m_paths.registryFolder);
    std::sort(m_records.begin(), m_records.end(),
              [](const StoredRecord &a, const StoredRecord &b) { return a.record.folder < b.record.folder; });
    m_installed.clear();
    m_owners.clear();
    m_refused.clear();
    // The folder lines first: a record refused here is nobody's owner.
    for (const StoredRecord &stored : m_records) {
        if (Protected(stored.record.folder))
            m_refused.push_back({stored.file, stored.record.folder, {FolderRefusal::UsersFolder, {}}});
    }
    for (const StoredRecord &stored : m_records) {
        if (Refused(stored.record.folder))
            continue;
        for (const StoredRecord &other : m_records) {
            const std::string &theirs = other.record.folder;
            if (theirs != stored.record.folder && Within(stored.record.folder, theirs) && !Protected(theirs)) {
                m_refused.push_back({stored.file, stored.record.folder, {FolderRefusal::InsideAnother, theirs}});
                break;
            }
        }
    }
    for (size_t i = 0; i < m_records.size(); ++i) {
        const Record &record = m_records[i].record;
        if (Refused(record.folder))
            continue;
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

bool Installations::Refused(const std::string &folder) const
{
    return std::any_of(m_refused.begin(), m_refused.end(),
                       [&folder](const RefusedRecord &refused) { return refused.folder == folder; });
}

std::optional<FolderRefusal> Installations::CheckFolder(const std::string &folder, bool newInstallation) const
{
    const std::string own = RecordFolder(folder);
    if (own.empty() || Protected(own))
        return FolderRefusal{FolderRefusal::UsersFolder, {}};
    for (const StoredRecord &other : m_records) {
        const std::string &theirs = other.record.folder;
        if (theirs == own || Protected(theirs))
            continue;
        if (Within(own, theirs))
            return FolderRefusal{FolderRefusal::InsideAnother, theirs};
        if (newInstallation && Within(theirs, own))
            return FolderRefusal{FolderRefusal::HoldsAnother, theirs};
    }
    return std::nullopt;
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
    // The folder itself and every folder above it.
    return std::any_of(m_protected.begin(), m_protected.end(),
                       [&path](const std::string &folder) { return Within(folder, path); });
}

std::optional<Installations::Place> Installations::PlaceOf(const std::string &folder, const std::string &path,
                                                           bool folderOnly) const
{
    const std::string own = RecordFolder(folder);
    // A refused record's folder is no installation's: nothing in it or around it is its to take.
    if (!path.starts_with('/') || Protected(path) || Protected(own) || Refused(own))
        return std::nullopt;
    for (const StoredRecord &other : m_records) {
        const std::string &theirs = other.record.folder;
        // A refused record's folder is no installation's: it owns nothing there.
        if (theirs != own && Within(path, theirs) && !Refused(theirs))
            return std::nullopt;
    }
    // The install folder and what is in it, reached from the home or the root: a folder on the
    // way that a link took the place of is not followed.
    const std::string root = RootOf(path, m_paths.homeFolder);
    if (path != own && Within(path, own))
        return Place{Place::Inside, root, Below(path, root), folderOnly};
    if (path == own)
        return Place{Place::InstallFolder, root, Below(path, root), true};
    if (Within(own, path))
        return Place{Place::Above, root, Below(path, root), true};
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

std::optional<unrar::Fd> OpenParentAt(const std::string &root, const std::vector<std::string> &parts)
{
    const std::optional<unrar::Fd> top = unrar::OpenFolder(root);
    if (!top)
        return std::nullopt;
    return unrar::OpenParentBelow(top->Get(), parts);
}

unrar::Removal RemoveAt(const std::string &root, const std::string &relative, bool folderOnly)
{
    const std::vector<std::string> parts = PathParts(relative);
    if (parts.empty())
        return unrar::Removal::Refused;
    const std::optional<unrar::Fd> parent = OpenParentAt(root, parts);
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

bool Installations::ThereBelow(const Place &place) const
{
    const std::vector<std::string> parts = PathParts(place.relative);
    const std::optional<unrar::Fd> parent = parts.empty() ? std::nullopt : OpenParentAt(place.root, parts);
    struct stat info {};
    return parent && ::fstatat(parent->Get(), parts.back().c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

std::optional<std::string> Installations::ReadBelow(const Place &place) const
{
    const std::vector<std::string> parts = PathParts(place.relative);
    if (parts.empty())
        return std::nullopt;
    const std::optional<unrar::Fd> parent = OpenParentAt(place.root, parts);
    std::string text;
    if (!parent || !IsPlainFileAt(parent->Get(), parts.back()) ||
        files::ReadWholeFileAt(parent->Get(), parts.back(), text, O_NOFOLLOW | O_NONBLOCK))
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

bool Installations::TakeBackUnfinishedRuns()
{
    TakeBackLitter();
    bool any = false;
    const std::vector<StoredRecord> records = m_records;
    for (const StoredRecord &stored : records) {
        // A refused record is left as it is, unfinished run and all: nothing it names is its.
        if (!stored.record.HasUnfinished() || Refused(stored.record.folder))
            continue;
        any = true;
        std::set<std::string> owned;
        for (const RecordEntry &entry : stored.record.Owned()) {
            if (const std::optional<std::string> path = Absolute(stored.record.folder, entry.path))
                owned.insert(*path);
        }
        (void)Remove(stored.record.folder, stored.record.Unfinished(), owned);
        // A first run killed in its finishing may have written the settings: they name the
        // installation there is, or go; a hive that cannot be changed keeps the run for the next try.
        if (!stored.record.Installed()) {
            const std::vector<std::string> others = OthersInstalled(stored.record.folder);
            const std::optional<std::string> next = others.empty() ? std::nullopt : std::optional(others.front());
            if (!RemoveInstallRegistry(m_paths.registryFolder, stored.record.folder, next).error.empty())
                continue;
        }
        (void)KeepFinishedRuns(stored);
    }
    if (any)
        Reload();
    return any;
}

void Installations::TakeBackLitter() const
{
    // Per folder: where it is reached from, the names the records list in it, and whether it is
    // an installation's (where the extraction writes).
    struct Folder {
        std::string root;
        std::vector<std::string> parts;
        std::set<std::string> listed;
        bool installation = false;
    };
    std::map<std::string, Folder> folders;
    for (const StoredRecord &stored : m_records) {
        const std::string &own = stored.record.folder;
        if (Refused(own))
            continue;
        std::vector<RecordEntry> entries = stored.record.Owned();
        const std::vector<RecordEntry> unfinished = stored.record.Unfinished();
        entries.insert(entries.end(), unfinished.begin(), unfinished.end());
        for (const RecordEntry &entry : entries) {
            const std::optional<std::string> path = Absolute(own, entry.path);
            const std::optional<Place> place = path ? PlaceOf(own, *path, false) : std::nullopt;
            if (!place || place->kind == Place::Above || place->kind == Place::InstallFolder)
                continue;
            std::vector<std::string> parts = PathParts(place->relative);
            const std::string leaf = parts.back();
            parts.pop_back();
            Folder &at = folders[Parent(*path)];
            at.root = place->root;
            at.parts = std::move(parts);
            at.listed.insert(leaf);
            at.installation = at.installation || place->kind == Place::Inside;
        }
    }
    for (const auto &[name, folder] : folders) {
        // Opened as the parent of a name in it, every part without following a link.
        std::vector<std::string> parts = folder.parts;
        parts.emplace_back(".");
        const std::optional<unrar::Fd> fd = OpenParentAt(folder.root, parts);
        if (!fd)
            continue;
        for (const std::string &item : files::NamesAt(fd->Get())) {
            const std::optional<std::string> target = files::TemporaryTarget(item);
            const bool litter = (target && folder.listed.contains(*target)) ||
                                (folder.installation && unrar::IsExtractionTemporary(item));
            if (litter && IsPlainFileAt(fd->Get(), item))
                ::unlinkat(fd->Get(), item.c_str(), 0);
        }
    }
    // The records' own, beside the registry's files.
    if (const std::optional<unrar::Fd> fd = unrar::OpenFolder(m_paths.registryFolder.string())) {
        for (const std::string &item : files::NamesAt(fd->Get())) {
            const std::optional<std::string> target = files::TemporaryTarget(item);
            if (target && IsRecordFileName(*target) && IsPlainFileAt(fd->Get(), item))
                ::unlinkat(fd->Get(), item.c_str(), 0);
        }
    }
}

} // namespace installer
