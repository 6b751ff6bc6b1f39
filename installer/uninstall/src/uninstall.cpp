#include "uninstall/uninstall.h"

#include "com/error.h"
#include "registry/registry.h"
#include "setup/installations.h"
#include "setup/record.h"
#include "setup/setup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
    const std::string folder = installer::RecordFolder(installFolder.string());
    Installations installations(paths);
    // A killed run goes first, here or elsewhere: its half-made files are no one's.
    (void)installations.TakeBackUnfinishedRuns();
    const installer::StoredRecord *stored = installations.Find(folder);
    if (stored == nullptr || !stored->record.Installed())
        return result;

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
    ::unlink(stored->file.c_str());
    result.outcome = Result::Outcome::Removed;
    return result;
}

RegistryResult RemoveInstallRegistry(const fs::path &registryFolder, const fs::path &installFolder,
                                     const std::optional<std::string> &next)
{
    using installer::Setup;
    using registry::Hive;
    RegistryResult result;
    // As the finishing step wrote them: the folder as it was chosen, the uninstaller inside it.
    const std::string folder = installer::RecordFolder(installFolder.string());
    const registry::Value uninstaller = (fs::path(folder) / Setup::kUninstaller).string();
    try {
        registry::Store store(registryFolder);
        const auto changed = [&result](const char *key, const char *name) {
            result.changed.push_back(std::string(key) + "\\" + name);
        };
        auto take = [&](Hive hive, const char *key, const char *name, std::optional<registry::Value> onlyIf = {}) {
            if (store.Delete(hive, key, name, onlyIf))
                changed(key, name);
        };
        const std::optional<registry::Value> installDir = store.Read(Hive::CurrentUser, Setup::kGameKey, "InstallDir");
        const auto *named = installDir ? std::get_if<std::string>(&*installDir) : nullptr;
        if (named && installer::RecordFolder(*named) == folder) {
            if (next) {
                store.Write(Hive::CurrentUser, Setup::kGameKey, "InstallDir", *next);
                changed(Setup::kGameKey, "InstallDir");
            } else {
                take(Hive::CurrentUser, Setup::kGameKey, "VersionString");
                take(Hive::CurrentUser, Setup::kGameKey, "InstallDir", *installDir);
            }
        }
        if (store.Read(Hive::LocalMachine, Setup::kUninstallKey, "UninstallString") == uninstaller) {
            if (next) {
                store.Write(Hive::LocalMachine, Setup::kUninstallKey, "UninstallString",
                            (fs::path(*next) / Setup::kUninstaller).string());
                changed(Setup::kUninstallKey, "UninstallString");
            } else {
                take(Hive::LocalMachine, Setup::kUninstallKey, "DisplayName");
                take(Hive::LocalMachine, Setup::kUninstallKey, "UninstallString", uninstaller);
            }
        }
    } catch (const com::Error &error) {
        result.error = error.Description();
    }
    return result;
}

} // namespace uninstall
