#include "uninstall/uninstall.h"

#include "com/error.h"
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
#include <fstream>
#include <set>

namespace uninstall {

namespace fs = std::filesystem;

namespace {

constexpr const char *kLogFile = "install.log";

bool IsFolder(const std::string &path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void Append(std::vector<std::string> &to, const std::vector<std::string> &from)
{
    to.insert(to.end(), from.begin(), from.end());
}

} // namespace

Result Uninstall(const fs::path &installFolder, const installer::SetupPaths &paths)
{
    using installer::Installations;
    Result result;
    std::string folder = installer::RecordFolder(installFolder.string());
    Installations installations(paths);
    // A killed run goes first, here or elsewhere: its half-made files are no one's.
    (void)installations.TakeBackUnfinishedRuns();
    const installer::StoredRecord *stored = installations.Find(folder);
    std::error_code realError;
    if (const fs::path real = fs::weakly_canonical(installFolder, realError); stored == nullptr && !realError) {
        // Records name the folder as it is reached.
        folder = installer::RecordFolder(real.string());
        stored = installations.Find(folder);
    }
    if (stored == nullptr || !stored->record.Installed())
        return result;
    for (const installer::RefusedRecord &refused : installations.Refused()) {
        if (refused.folder == folder) {
            result.outcome = Result::Outcome::NotGameFolder;
            result.refusal = refused.why;
            return result;
        }
    }

    const std::string log = (fs::path(folder) / kLogFile).string();
    const std::string uninstaller = (fs::path(folder) / installer::Setup::kUninstaller).string();
    const std::string texts = (fs::path(folder) / "Media/strings.txt").string();
    // The game's files first; the shortcuts, the uninstaller with its texts and the log only once
    // they are gone, so that a game that stays can still be started and uninstalled.
    std::vector<installer::RecordEntry> game, rest;
    std::set<std::string> ownedPaths;
    for (const installer::RecordEntry &entry : stored->record.Owned()) {
        const std::optional<std::string> path = Installations::Absolute(folder, entry.path);
        if (path)
            ownedPaths.insert(*path);
        const bool inside =
            path && path->starts_with(folder + "/") && *path != log && *path != uninstaller && *path != texts;
        (inside ? game : rest).push_back(entry);
    }
    {
        std::ifstream in(log, std::ios::binary);
        for (std::string line; std::getline(in, line);) {
            const std::optional<std::string> path = Installations::Absolute(folder, line);
            if (!line.empty() && (!path || !ownedPaths.contains(*path)))
                result.refused.push_back(line);
        }
    }

    const auto remove = [&](const std::vector<installer::RecordEntry> &entries) {
        const installer::RemovalReport report = installations.Remove(folder, entries);
        Append(result.removed, report.removed);
        Append(result.shared, report.shared);
        Append(result.refused, report.refused);
        std::vector<std::string> folders;
        result.remaining.clear();
        for (const std::string &path : report.kept)
            (IsFolder(path) ? folders : result.remaining).push_back(path);
        return folders;
    };
    std::vector<std::string> folders = remove(game);
    if (result.remaining.empty()) {
        for (const std::string &path : folders)
            rest.push_back({path + "/", std::nullopt});
        rest.push_back({uninstaller, std::nullopt});
        rest.push_back({log, std::nullopt});
        folders = remove(rest);
    }
    // The folders that hold the user's files themselves; the ones above them stay with them.
    for (const std::string &path : folders) {
        const bool holdsAnother = std::any_of(folders.begin(), folders.end(), [&path](const std::string &other) {
            return other.size() > path.size() && other.starts_with(path + "/");
        });
        if (!holdsAnother)
            result.kept.push_back(path);
    }
    if (!result.remaining.empty()) {
        result.outcome = Result::Outcome::Incomplete;
        return result;
    }
    // The settings before the record: a run cut short here is finished by the next uninstall.
    const std::vector<std::string> others = installations.OthersInstalled(folder);
    const std::optional<std::string> next = others.empty() ? std::nullopt : std::optional<std::string>(others.front());
    const installer::RegistryResult values = installer::RemoveInstallRegistry(paths.registryFolder, folder, next);
    if (!values.error.empty()) {
        result.outcome = Result::Outcome::SettingsLeft;
        result.settingsError = values.error;
        return result;
    }
    // The offers still open were this installation's; another one's resume stays.
    if (!next)
        installer::RemoveAutostartEntry(paths.autostartFolder);
    if (::unlink(stored->file.c_str()) != 0 && errno != ENOENT) {
        result.remaining.push_back(stored->file.string());
        result.outcome = Result::Outcome::Incomplete;
        return result;
    }
    result.outcome = Result::Outcome::Removed;
    return result;
}


} // namespace uninstall
