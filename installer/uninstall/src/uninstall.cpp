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
    Uninstaller(const fs::path &installFolder, const installer::SetupPaths &paths)
        : m_installFolder(installFolder), m_paths(paths), m_installations(paths)
    {
    }

    Result Run();

private:
    // The folder's record, after a killed run here or elsewhere is taken back; false when there is
    // none to go by (the outcome says why).
    bool FindRecord();
    // What the removal goes by besides the record: the log, and whether the texts, the shortcuts and
    // the autostart entry can be read at all; false, with nothing removed, while any cannot.
    bool ReadWhatItGoesBy();
    // The log's lines that name nothing the installation made: left alone, and said.
    void RefuseLogLines(const std::set<std::string> &ownedPaths);
    // The game's files, then the shortcuts, the uninstaller and the log; false while any stays.
    bool RemoveFiles();
    // The settings while they name this installation; false when they cannot be changed.
    bool RemoveSettings();
    bool RemoveRecord();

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
    installer::Installations m_installations;
    std::string m_folder; // as the record names it
    std::string m_reachedAt; // the real folder it leads to, when the user named that one
    const installer::StoredRecord *m_stored = nullptr;
    std::vector<std::string> m_logLines;
    Result m_result;
};

Result Uninstaller::Run()
{
    // Without the user's settings the user's own folders are not all known.
    if (Unreadable(m_paths.unreadable) || !FindRecord() || !ReadWhatItGoesBy())
        return m_result;
    if (!RemoveFiles()) {
        m_result.outcome = Result::Outcome::Incomplete;
        return m_result;
    }
    // The settings before the record: a run cut short here is finished by the next uninstall.
    if (!RemoveSettings())
        return m_result;
    if (!RemoveRecord()) {
        m_result.outcome = Result::Outcome::Incomplete;
        return m_result;
    }
    m_result.outcome = Result::Outcome::Removed;
    return m_result;
}

bool Uninstaller::FindRecord()
{
    m_folder = installer::RecordFolder(m_installFolder.string());
    // A killed run goes first, here or elsewhere: its half-made files are no one's.
    for (const installer::TakenBack &taken : m_installations.TakeBackUnfinishedRuns())
        Append(m_result.takenBack, taken.removed);
    m_stored = m_installations.Find(m_folder);
    std::error_code realError;
    const fs::path real = fs::weakly_canonical(m_installFolder, realError);
    if (m_stored == nullptr && !realError) {
        // Records name the folder as it is reached.
        m_folder = installer::RecordFolder(real.string());
        m_stored = m_installations.Find(m_folder);
    }
    if (m_stored == nullptr && !realError) {
        // The real folder that a record's folder leads to through a link put in its place later
        // (a games folder moved to another disk): the game is removed there, from the real folder.
        const installer::StoredRecord *moved = m_installations.FindReachedAt(real.string());
        if (moved != nullptr && !m_installations.CheckFolder(real.string())) {
            m_stored = moved;
            m_folder = moved->record.folder;
            m_reachedAt = installer::RecordFolder(real.string());
        }
    }
    if (m_stored == nullptr) {
        // A record at the folder's name that cannot be read is still the folder's.
        std::vector<installer::UnreadFile> record;
        for (const installer::UnreadFile &file : m_installations.UnreadableRecords()) {
            if (file.path == installer::RecordFile(m_paths.registryFolder, m_folder).string() ||
                (!realError && file.path == installer::RecordFile(m_paths.registryFolder, real.string()).string()))
                record.push_back(file);
        }
        (void)Unreadable(record);
        return false;
    }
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
    const auto missing = [](std::error_code error) { return error == std::errc::no_such_file_or_directory; };
    std::vector<installer::UnreadFile> unread;
    // Read where they are: a link in the record's folder's path is not followed.
    if (const std::error_code error = installer::ReadInstallLog(GameFolder(), m_logLines); error && !missing(error))
        unread.push_back({(GameFolder() / kLogFile).string(), error});
    // The string table its boxes speak from, read before the lock.
    files::FileDescriptor texts;
    const std::string textsPath = (GameFolder() / kTexts).string();
    if (const std::error_code error =
            files::OpenPlainFileAt(AT_FDCWD, textsPath, installer::StringTable::kMaxFileBytes, texts);
        error && !missing(error) && error != std::errc::not_a_directory)
        unread.push_back({textsPath, error});
    Append(unread, m_installations.UnreadableShortcuts(m_folder, Entries()));
    if (m_installations.OthersInstalled(m_folder).empty()) {
        if (std::optional<installer::UnreadFile> entry = installer::UnreadableAutostartEntry(m_paths.autostartFolder))
            unread.push_back(std::move(*entry));
    }
    return !Unreadable(unread);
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
    Append(m_result.refused, report.refused);
    std::vector<std::string> folders;
    m_result.remaining.clear();
    m_result.links.clear();
    for (const std::string &path : report.kept)
        (IsFolder(path) ? folders : m_result.remaining).push_back(path);
    // Never followed: what lies behind a link stays, and the link is named.
    for (const installer::RemovalReport::Blocked &blocked : report.throughLink) {
        m_result.remaining.push_back(blocked.path);
        if (std::find(m_result.links.begin(), m_result.links.end(), blocked.link) == m_result.links.end())
            m_result.links.push_back(blocked.link);
    }
    return folders;
}

std::string Uninstaller::RecordPath(const std::string &path) const
{
    if (m_reachedAt.empty() || (path != m_reachedAt && !path.starts_with(m_reachedAt + "/")))
        return path;
    return m_folder + path.substr(m_reachedAt.size());
}

bool Uninstaller::RemoveFiles()
{
    const std::string log = (fs::path(m_folder) / kLogFile).string();
    const std::string uninstaller = (fs::path(m_folder) / installer::Setup::kUninstaller).string();
    const std::string texts = (fs::path(m_folder) / kTexts).string();
    // The game's files first; the shortcuts, the uninstaller with its texts and the log only once
    // they are gone, so that a game that stays can still be started and uninstalled.
    std::vector<installer::RecordEntry> game, rest;
    std::set<std::string> ownedPaths;
    for (const installer::RecordEntry &entry : Entries()) {
        const std::optional<std::string> path = installer::Installations::Absolute(m_folder, entry.path);
        if (path)
            ownedPaths.insert(*path);
        const bool inside =
            path && path->starts_with(m_folder + "/") && *path != log && *path != uninstaller && *path != texts;
        (inside ? game : rest).push_back(entry);
    }
    RefuseLogLines(ownedPaths);

    std::vector<std::string> folders = Remove(game);
    if (m_result.remaining.empty()) {
        for (const std::string &path : folders)
            rest.push_back({RecordPath(path) + "/", std::nullopt});
        rest.push_back({uninstaller, std::nullopt});
        rest.push_back({log, std::nullopt});
        folders = Remove(rest);
    }
    // The folders that hold the user's files themselves; the ones above them stay with them.
    for (const std::string &path : folders) {
        const bool holdsAnother = std::any_of(folders.begin(), folders.end(), [&path](const std::string &other) {
            return other.size() > path.size() && other.starts_with(path + "/");
        });
        if (!holdsAnother)
            m_result.kept.push_back(path);
    }
    if (!m_result.links.empty()) {
        // The folder the record's folder leads to, where the game can be removed from.
        std::error_code error;
        const fs::path real = fs::weakly_canonical(m_folder, error);
        if (!error && installer::RecordFolder(real.string()) != m_folder && fs::is_directory(real, error))
            m_result.realFolder = real.string();
    }
    return m_result.remaining.empty();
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

Result Uninstall(const fs::path &installFolder, const installer::SetupPaths &paths)
{
    return Uninstaller(installFolder, paths).Run();
}

} // namespace uninstall
