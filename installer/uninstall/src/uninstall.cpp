#include "uninstall/uninstall.h"

#include "com/error.h"
#include "files/wholefile.h"
#include "installer/stringtable.h"
#include "registry/registry.h"
#include "setup/installations.h"
#include "setup/installsettings.h"
#include "setup/record.h"
#include "setup/setup.h"
#include "setup/startup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>

namespace uninstall {

namespace fs = std::filesystem;

namespace {

constexpr const char *kLogFile = installer::Setup::kLogFile;
constexpr const char *kTexts = "Media/strings.txt";

bool IsFolder(const std::string &path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

template <class Item>
void Append(std::vector<Item> &to, const std::vector<Item> &from)
{
    to.insert(to.end(), from.begin(), from.end());
}

// One uninstall's steps, each on what the ones before found.
class Uninstaller {
public:
    Uninstaller(const fs::path &installFolder, const installer::SetupPaths &paths, Options options)
        : m_installFolder(installFolder), m_paths(paths), m_options(options), m_installations(paths)
    {
    }

    Result Run();

private:
    // The record of the game in a folder the user names, and where the game is.
    struct Located {
        const installer::StoredRecord *stored = nullptr;
        std::string folder;    // as the record names it
        std::string reachedAt; // the real folder it leads to, when that is the one named
    };
    Located Locate(const fs::path &given) const;
    // The folder's record, after a killed run here or elsewhere is taken back; false when there is
    // none to go by (the outcome says why).
    bool FindRecord();
    // What the removal goes by besides the record: the log, and whether it is the game's (its mark),
    // and whether the texts, the shortcuts, the autostart entry and the settings' hives can be read
    // at all; false, with nothing removed, while any cannot.
    bool ReadWhatItGoesBy();
    // The log's lines that name nothing the installation made: left alone, and said.
    void RefuseLogLines(const std::set<std::string> &ownedPaths);
    // The game's files, then the shortcuts and the uninstaller; false while any stays. Without the
    // folder, only what lies outside it.
    bool RemoveFiles(bool folderThere);
    // The log, once the game's files and its settings went; false while it stays.
    bool RemoveLog();
    // The install folder and the folders made to reach it, which waited for the log or the record.
    void RemoveFolderLast();
    // Where a link in place of the install folder leads, and whether the game can go from there.
    void FindRealFolder();
    // The settings while they name this installation; false when they cannot be changed.
    bool RemoveSettings();
    bool RemoveRecord();

    // The entries the removal takes: the game's files, and what goes once they went (the
    // shortcuts, the menu entries, the uninstaller and its texts, the folders the runs made to
    // reach the install folder).
    struct Split {
        std::vector<installer::RecordEntry> game, rest;
        std::set<std::string> ownedPaths;
    };
    Split SplitEntries(bool folderThere) const;
    // What is removed or written once the game's files went cannot be written now: each folder
    // (or file) named; nothing is removed then.
    std::vector<installer::UnreadFile> UnwritableLast() const;

    std::vector<std::string> Remove(const std::vector<installer::RecordEntry> &entries);
    // A path of the real folder the record's folder leads to, as the record names it.
    std::string RecordPath(const std::string &path) const;
    // Where the game's files are: the real folder when the user named that one.
    fs::path GameFolder() const { return m_reachedAt.empty() ? m_folder : m_reachedAt; }
    // Every entry of the record, of finished runs and of runs that never finished.
    std::vector<installer::RecordEntry> Entries() const;
    // When there are any: the outcome is "incomplete" and names them.
    bool Unreadable(const std::vector<installer::UnreadFile> &files);

    const fs::path m_installFolder;
    const installer::SetupPaths &m_paths;
    const Options m_options;
    installer::Installations m_installations;
    std::string m_folder; // as the record names it
    std::string m_reachedAt; // the real folder it leads to, when the user named that one
    const installer::StoredRecord *m_stored = nullptr;
    // The game's folder is there: it carries the installation's mark (or an uninstall cut short took
    // the log, and the folder is there).
    bool m_gameThere = false;
    // An uninstall cut short took the game's files and its log: of the folder, only the folders
    // made for it are left to remove, once empty.
    bool m_filesWent = false;
    std::vector<std::string> m_logLines;
    std::vector<installer::RecordEntry> m_last; // the folder and those above: with the log, or after the record
    bool m_uninstallingSaid = false; // the record says the game's files went
    Result m_result;
};

Result Uninstaller::Run()
{
    // Without the user's settings the user's own folders are not all known.
    if (Unreadable(m_paths.unreadable) || !FindRecord() || !ReadWhatItGoesBy())
        return m_result;
    // A folder that an uninstall cut short took with it is not one moved away.
    const bool uninstalling = m_stored->record.uninstalling;
    if (!m_gameThere && !m_options.withoutFolder && !uninstalling) {
        m_result.outcome = Result::Outcome::FolderMissing;
        m_result.folder = m_folder;
        // What is there is said as it is: a folder without the game's mark, or none.
        std::error_code error;
        m_result.folderThere = fs::is_directory(GameFolder(), error);
        return m_result;
    }
    if (!RemoveFiles(m_gameThere)) {
        m_result.outcome = Result::Outcome::Incomplete;
        return m_result;
    }
    // The settings before the record: a run cut short here is finished by the next uninstall. The
    // log, which says whose the folder is, goes once they are.
    if (!RemoveSettings())
        return m_result;
    if (m_gameThere && !RemoveLog()) {
        m_result.outcome = Result::Outcome::Incomplete;
        return m_result;
    }
    // The game's files are elsewhere, or on a disk not connected: the record stays for them, so
    // that an uninstall where they are removes them.
    if (!m_gameThere && !uninstalling) {
        m_result.outcome = Result::Outcome::RemovedNoFiles;
        return m_result;
    }
    if (!RemoveRecord()) {
        m_result.outcome = Result::Outcome::Incomplete;
        return m_result;
    }
    // The game's files went here: its log with them, or by the uninstall the record says was cut short.
    RemoveFolderLast();
    m_result.outcome = Result::Outcome::Removed;
    return m_result;
}

Uninstaller::Located Uninstaller::Locate(const fs::path &given) const
{
    Located out{nullptr, installer::RecordFolder(given.string()), {}};
    out.stored = m_installations.Find(out.folder);
    std::error_code realError;
    const fs::path real = fs::weakly_canonical(given, realError);
    if (out.stored == nullptr && !realError) {
        // Records name the folder as it is reached.
        out.folder = installer::RecordFolder(real.string());
        out.stored = m_installations.Find(out.folder);
    }
    // The mark decides whose game a folder is, before the path does: the folder's log carries
    // another record's mark (that game was moved here), or the real folder that a record's folder
    // leads to through a link put in its place later (a games folder moved to another disk). The
    // game is removed there.
    if (!realError && (out.stored == nullptr || !m_installations.IsGameFolder(out.stored->record, real.string()))) {
        // A record of the path gives way only to the game that is there.
        const installer::StoredRecord *moved = m_installations.FindReachedAt(real.string());
        if (moved != nullptr && moved != out.stored && !m_installations.CheckFolder(real.string()) &&
            (out.stored == nullptr || m_installations.IsGameFolder(moved->record, real.string()))) {
            out.stored = moved;
            out.folder = moved->record.folder;
            out.reachedAt = installer::RecordFolder(real.string());
        }
    }
    return out;
}

bool Uninstaller::FindRecord()
{
    // A killed run goes first, here or elsewhere: its half-made files are no one's.
    for (const installer::TakenBack &taken : m_installations.TakeBackUnfinishedRuns())
        Append(m_result.takenBack, taken.removed);
    const Located located = Locate(m_installFolder);
    m_stored = located.stored;
    m_folder = located.folder;
    m_reachedAt = located.reachedAt;
    if (m_stored == nullptr) {
        // A record at the folder's name that cannot be read is still the folder's.
        std::error_code realError;
        const fs::path real = fs::weakly_canonical(m_installFolder, realError);
        std::vector<installer::UnreadFile> record;
        for (const installer::UnreadFile &file : m_installations.UnreadableRecords()) {
            if (file.path == installer::RecordFile(m_paths.registryFolder, m_folder).string() ||
                (!realError && file.path == installer::RecordFile(m_paths.registryFolder, real.string()).string()))
                record.push_back(file);
        }
        (void)Unreadable(record);
        return false;
    }
    // Its boxes speak the installation's language whatever comes next: its folder may be gone.
    m_result.texts = m_stored->record.Texts();
    // A record of a run that never finished still names what the take-back could not remove.
    if (!m_stored->record.Installed() && !m_stored->record.HasUnfinished())
        return false;
    for (const installer::RefusedRecord &refused : m_installations.Refused()) {
        if (refused.folder == m_folder) {
            m_result.outcome = Result::Outcome::NotGameFolder;
            m_result.refusal = refused.why;
            return false;
        }
    }
    return true;
}

bool Uninstaller::Unreadable(const std::vector<installer::UnreadFile> &files)
{
    if (files.empty())
        return false;
    m_result.outcome = Result::Outcome::Incomplete;
    Append(m_result.unreadable, files);
    return true;
}

std::vector<installer::RecordEntry> Uninstaller::Entries() const
{
    std::vector<installer::RecordEntry> entries = m_stored->record.Owned();
    const std::vector<installer::RecordEntry> unfinished = m_stored->record.Unfinished();
    entries.insert(entries.end(), unfinished.begin(), unfinished.end());
    return entries;
}

bool Uninstaller::ReadWhatItGoesBy()
{
    const auto missing = [](std::error_code error) {
        return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
    };
    std::vector<installer::UnreadFile> unread;
    // Read where they are: a link in the record's folder's path is not followed.
    std::string mark;
    const std::error_code logError = installer::ReadInstallLog(GameFolder(), m_logLines, &mark);
    if (logError && !missing(logError))
        unread.push_back({(GameFolder() / kLogFile).string(), logError});
    // An uninstall cut short after the log went left only the folders made for the game, to go
    // once empty: whatever is in the folder now is not the game's.
    struct stat folder {};
    m_filesWent = m_stored->record.uninstalling && missing(logError) && ::lstat(GameFolder().c_str(), &folder) == 0 &&
                  S_ISDIR(folder.st_mode);
    m_gameThere = m_filesWent || (!logError && installer::Installations::IsGameLog(m_stored->record, m_logLines, mark));
    // The string table its boxes speak from, read before the lock.
    files::FileDescriptor texts;
    const std::string textsPath = (GameFolder() / kTexts).string();
    if (const std::error_code error =
            files::OpenPlainFileAt(AT_FDCWD, textsPath, installer::StringTable::kMaxFileBytes, texts);
        m_gameThere && error && !missing(error))
        unread.push_back({textsPath, error});
    Append(unread, m_installations.UnreadableShortcuts(m_folder, Entries()));
    if (m_installations.OthersInstalled(m_folder).empty()) {
        if (std::optional<installer::UnreadFile> entry = installer::UnreadableAutostartEntry(m_paths.autostartFolder))
            unread.push_back(std::move(*entry));
    }
    // The settings are changed last, once the game's files went: whether they can be is known first.
    Append(unread, installer::UnreadableInstallRegistry(m_paths.registryFolder));
    if (Unreadable(unread))
        return false;
    // And whether what goes after the game's files can be written where it is: a change found
    // impossible only then would leave the game half removed.
    std::vector<installer::UnreadFile> unwritable = UnwritableLast();
    if (unwritable.empty())
        return true;
    m_result.outcome = Result::Outcome::Incomplete;
    m_result.unwritable = std::move(unwritable);
    return false;
}

std::vector<installer::UnreadFile> Uninstaller::UnwritableLast() const
{
    // The shortcuts, the menu entries, the uninstaller, the log and the folders made for the game,
    // where they are and go.
    std::vector<installer::RecordEntry> last = SplitEntries(m_gameThere).rest;
    if (m_gameThere)
        last.push_back({(fs::path(m_folder) / kLogFile).string(), std::nullopt});
    std::vector<installer::UnreadFile> unwritable = m_installations.UnwritableFolders(m_folder, last, m_reachedAt);
    // The settings' hives, at the end of a link too, and the autostart entry with them.
    const std::vector<std::string> others = m_installations.OthersInstalled(m_folder);
    const std::optional<std::string> next = others.empty() ? std::nullopt : std::optional<std::string>(others.front());
    Append(unwritable, installer::UnwritableInstallRegistry(m_paths.registryFolder, m_folder, next));
    struct stat entry {};
    if (others.empty() && ::lstat((m_paths.autostartFolder / installer::kAutostartName).c_str(), &entry) == 0 &&
        ::faccessat(AT_FDCWD, m_paths.autostartFolder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        unwritable.push_back({m_paths.autostartFolder.string(), {errno, std::generic_category()}});
    // The record, last.
    if (std::optional<installer::UnreadFile> record = installer::UnwritableRecord(m_stored->file))
        unwritable.push_back(std::move(*record));
    return unwritable;
}

void Uninstaller::RefuseLogLines(const std::set<std::string> &ownedPaths)
{
    for (const std::string &line : m_logLines) {
        const std::optional<std::string> path = installer::Installations::Absolute(m_folder, line);
        if (!line.empty() && (!path || !ownedPaths.contains(*path)))
            m_result.refused.push_back(line);
    }
}

std::vector<std::string> Uninstaller::Remove(const std::vector<installer::RecordEntry> &entries)
{
    const installer::RemovalReport report = m_installations.Remove(m_folder, entries, {}, m_reachedAt);
    Append(m_result.removed, report.removed);
    Append(m_result.shared, report.shared);
    Append(m_result.changed, report.changed);
    Append(m_result.refused, report.refused);
    std::vector<std::string> folders;
    m_result.remaining.clear();
    m_result.links.clear();
    m_result.mounts.clear();
    m_result.kept = report.holdsOthers;
    for (const std::string &path : report.kept)
        (IsFolder(path) ? folders : m_result.remaining).push_back(path);
    // Never followed nor entered: what lies behind a link or under a mount stays, and it is named.
    for (const installer::RemovalReport::Blocked &blocked : report.throughLink) {
        m_result.remaining.push_back(blocked.path);
        std::vector<std::string> &named = blocked.mount ? m_result.mounts : m_result.links;
        if (std::find(named.begin(), named.end(), blocked.link) == named.end())
            named.push_back(blocked.link);
    }
    return folders;
}

std::string Uninstaller::RecordPath(const std::string &path) const
{
    if (m_reachedAt.empty() || (path != m_reachedAt && !path.starts_with(m_reachedAt + "/")))
        return path;
    return m_folder + path.substr(m_reachedAt.size());
}

Uninstaller::Split Uninstaller::SplitEntries(bool folderThere) const
{
    const std::string log = (fs::path(m_folder) / kLogFile).string();
    const std::string uninstaller = (fs::path(m_folder) / installer::Setup::kUninstaller).string();
    const std::string texts = (fs::path(m_folder) / kTexts).string();
    Split split;
    for (const installer::RecordEntry &entry : Entries()) {
        const std::optional<std::string> path = installer::Installations::Absolute(m_folder, entry.path);
        if (path)
            split.ownedPaths.insert(*path);
        // Without its folder, nothing of or in the folder is touched: it may come back. The log
        // goes after the settings.
        if ((!folderThere && path && (*path == m_folder || path->starts_with(m_folder + "/"))) || path == log ||
            (m_filesWent && path && path->starts_with(m_folder + "/")))
            continue;
        const bool inside = path && path->starts_with(m_folder + "/") && *path != uninstaller && *path != texts;
        (inside ? split.game : split.rest).push_back(entry);
    }
    if (folderThere && !m_filesWent)
        split.rest.push_back({uninstaller, std::nullopt});
    return split;
}

bool Uninstaller::RemoveFiles(bool folderThere)
{
    // The game's files first; the shortcuts and the uninstaller with its texts only once they are
    // gone, so that a game that stays can still be started and uninstalled.
    Split split = SplitEntries(folderThere);
    std::vector<installer::RecordEntry> &rest = split.rest;
    if (folderThere)
        RefuseLogLines(split.ownedPaths);

    std::vector<std::string> folders = Remove(split.game);
    if (m_result.remaining.empty()) {
        for (const std::string &path : folders)
            rest.push_back({RecordPath(path) + "/", std::nullopt});
        // The record says the game's files went before the log goes, so that the next uninstall
        // after a cut does not take the folder for one that is not the game's. The folder, and the
        // folders made to reach it, go with the log then; a record that cannot say so keeps them
        // until the record is gone.
        if (folderThere) {
            m_uninstallingSaid = m_stored->record.uninstalling || !installer::MarkUninstalling(m_stored->file);
            const auto last = std::stable_partition(rest.begin(), rest.end(), [this](const auto &entry) {
                const std::optional<std::string> path = installer::Installations::Absolute(m_folder, entry.path);
                return !path || !(*path == m_folder || m_folder.starts_with(*path == "/" ? "/" : *path + "/"));
            });
            m_last.assign(last, rest.end());
            rest.erase(last, rest.end());
        }
        (void)Remove(rest);
    }
    if (!m_result.links.empty())
        FindRealFolder();
    return m_result.remaining.empty();
}

bool Uninstaller::RemoveLog()
{
    const installer::RemovalReport report =
        m_installations.Remove(m_folder, {{(fs::path(m_folder) / kLogFile).string(), std::nullopt}}, {}, m_reachedAt);
    Append(m_result.removed, report.removed);
    Append(m_result.remaining, report.kept);
    if (!report.kept.empty())
        return false;
    if (m_uninstallingSaid)
        RemoveFolderLast();
    return true;
}

void Uninstaller::RemoveFolderLast()
{
    if (m_last.empty())
        return;
    const installer::RemovalReport report = m_installations.Remove(m_folder, m_last, {}, m_reachedAt);
    Append(m_result.removed, report.removed);
    Append(m_result.kept, report.holdsOthers);
    m_last.clear();
}

void Uninstaller::FindRealFolder()
{
    // The folder the record's folder leads to, where the game may be removed from.
    std::error_code error;
    const fs::path real = fs::weakly_canonical(m_folder, error);
    if (error || installer::RecordFolder(real.string()) == m_folder || !fs::is_directory(real, error))
        return;
    m_result.realFolder = real.string();
    // Named there, the uninstall would not come back to this game: a folder of the user's, or
    // another installation's.
    m_result.realFolderRefused = Locate(real).stored != m_stored;
}

bool Uninstaller::RemoveSettings()
{
    const std::vector<std::string> others = m_installations.OthersInstalled(m_folder);
    const std::optional<std::string> next = others.empty() ? std::nullopt : std::optional<std::string>(others.front());
    const installer::RegistryResult values = installer::RemoveInstallRegistry(m_paths.registryFolder, m_folder, next);
    if (!values.error.empty()) {
        m_result.outcome = Result::Outcome::SettingsLeft;
        m_result.settingsError = values.error;
        return false;
    }
    // The offers still open were this installation's; another one's resume stays.
    if (!next)
        installer::RemoveAutostartEntry(m_paths.autostartFolder);
    return true;
}

bool Uninstaller::RemoveRecord()
{
    if (::unlink(m_stored->file.c_str()) != 0 && errno != ENOENT) {
        m_result.remaining.push_back(m_stored->file.string());
        return false;
    }
    return true;
}

} // namespace

Result Uninstall(const fs::path &installFolder, const installer::SetupPaths &paths, Options options)
{
    return Uninstaller(installFolder, paths, options).Run();
}

} // namespace uninstall
