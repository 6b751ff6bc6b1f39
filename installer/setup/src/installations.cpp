#include "setup/installations.h"

#include "installations_p.h"
#include "files/entrynames.h"
#include "files/identity.h"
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

// The system's own top folders: no installation lives in one, nor above one.
constexpr const char *kSystemFolders[] = {"/bin",  "/boot", "/dev",  "/etc", "/home", "/lib", "/lib32", "/lib64",
                                          "/libx32", "/media", "/mnt", "/opt", "/proc", "/root", "/run", "/sbin",
                                          "/snap", "/srv",  "/sys",  "/tmp", "/usr",  "/var"};

} // namespace

std::string RootOf(const std::string &path, const fs::path &homeFolder)
{
    const std::string home = RecordFolder(homeFolder.string());
    return !home.empty() && home != "/" && path != home && Within(path, home) ? home : "/";
}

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

files::Reached OpenParentAt(const std::string &root, const std::vector<std::string> &parts, size_t mountsFrom)
{
    const std::optional<files::FileDescriptor> top = files::OpenFolder(root);
    if (!top)
        return {files::FileDescriptor(), errno};
    return files::OpenParentBelow(top->Get(), parts, mountsFrom);
}

files::Reached OpenFolderAt(const std::string &root, const std::vector<std::string> &parts, size_t mountsFrom)
{
    const std::optional<files::FileDescriptor> top = files::OpenFolder(root);
    if (!top)
        return {files::FileDescriptor(), errno};
    return files::OpenFolderBelow(top->Get(), parts, mountsFrom);
}

bool IsPlainFileAt(int fd, const std::string &name)
{
    struct stat info {};
    return ::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode);
}

Installations::Installations(SetupPaths paths) : m_paths(std::move(paths))
{
    std::vector<fs::path> kept = {"/", m_paths.homeFolder, m_paths.desktopFolder, m_paths.menuFolder,
                                  m_paths.registryFolder, m_paths.autostartFolder};
    kept.insert(kept.end(), m_paths.userFolders.begin(), m_paths.userFolders.end());
    kept.insert(kept.end(), std::begin(kSystemFolders), std::end(kSystemFolders));
    for (const fs::path &folder : kept) {
        if (folder.empty())
            continue;
        // As named, and as reached through the links in its path.
        m_protected.push_back(RecordFolder(folder.string()));
        std::error_code error;
        if (const fs::path real = fs::weakly_canonical(folder, error); !error)
            m_protected.push_back(RecordFolder(real.string()));
        // And whatever other name reaches it or a folder above it: a bind mount, another letter
        // case on a file system that ignores case.
        for (const files::Identity &identity : files::IdentitiesUp(folder.string()))
            m_protectedIdentities.insert(identity);
    }
    Reload();
}

void Installations::Reload()
{
    m_unreadable.clear();
    m_records = ReadRecords(m_paths.registryFolder, m_unreadable);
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
        if (record.Installed() && IsGameFolder(record, record.folder))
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

const StoredRecord *Installations::FindReachedAt(const std::string &folder) const
{
    const std::string given = RecordFolder(folder);
    const std::optional<files::Identity> identity = files::IdentityOf(given);
    if (!identity)
        return nullptr;
    // The folder the game went to: its log carries the installation's mark, which decides whose
    // game a folder is before any path does. Numbers prove nothing there, a file system gives a
    // deleted folder's to the next one.
    std::vector<std::string> lines;
    std::string mark;
    if (!ReadInstallLog(given, lines, &mark) && !mark.empty()) {
        for (const StoredRecord &stored : m_records) {
            const std::string &theirs = stored.record.folder;
            if (theirs != given && !Refused(theirs) &&
                (stored.record.mark == mark || stored.record.PendingMark() == mark) &&
                !IsGameFolder(stored.record, theirs))
                return &stored;
        }
    }
    // One folder by two names at this very moment: the record's, through a link put on its way.
    for (const StoredRecord &stored : m_records) {
        const std::string &theirs = stored.record.folder;
        if (theirs != given && !Refused(theirs) && files::IdentityOf(theirs) == identity)
            return &stored;
    }
    return nullptr;
}

bool Installations::IsGameFolder(const Record &record, const std::string &folder) const
{
    std::vector<std::string> lines;
    std::string mark;
    return !ReadInstallLog(folder, lines, &mark) && IsGameLog(record, lines, mark);
}

bool Installations::IsGameLog(const Record &record, const std::vector<std::string> &lines, const std::string &mark)
{
    // The mark a run gives it, once the log carries it: until that run finishes the folder is
    // known by the record's own mark too, or as the earlier installer knew it.
    if (const std::optional<std::string> pending = record.PendingMark(); pending && mark == *pending)
        return true;
    if (record.mark)
        return mark == *record.mark;
    // Every finished run of an earlier installer wrote the uninstaller's path into the log.
    const std::string uninstaller = RecordFolder(record.folder) + "/" + Setup::kUninstaller;
    return mark.empty() && std::find(lines.begin(), lines.end(), uninstaller) != lines.end();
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

bool Installations::KnowsMark(const std::string &mark) const
{
    return std::any_of(m_records.begin(), m_records.end(), [&mark](const StoredRecord &stored) {
        return stored.record.mark == mark || stored.record.PendingMark() == mark;
    });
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
        if (!files::IsSafeEntryName(entry))
            return std::nullopt;
        std::string out = RecordFolder(folder);
        const std::vector<std::string> parts = files::EntryNameParts(entry);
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
    // The folder itself and every folder above it, by its name or by what it is. A link is what
    // it is itself: it is never followed.
    if (std::any_of(m_protected.begin(), m_protected.end(),
                    [&path](const std::string &folder) { return Within(folder, path); }))
        return true;
    const std::optional<files::Identity> identity = files::IdentityOf(path, false);
    return identity && m_protectedIdentities.contains(*identity);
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
    if (path == own || Within(path, own))
        return InstallPlace(own, path, folderOnly);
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

Installations::Place Installations::InstallPlace(const std::string &own, const std::string &path, bool folderOnly) const
{
    const std::string root = RootOf(path, m_paths.homeFolder);
    // The install folder itself may be a disk's mount point; a folder in it is the game's own.
    const size_t mountsFrom = own == root ? 0 : PathParts(Below(own, root)).size();
    return path == own ? Place{Place::InstallFolder, root, Below(path, root), true, mountsFrom}
                       : Place{Place::Inside, root, Below(path, root), folderOnly, mountsFrom};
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

} // namespace installer
