#include "uninstall/uninstall.h"

#include "com/error.h"
#include "rar/beneath.h"
#include "registry/registry.h"
#include "setup/setup.h"
#include "rar/unrar.h"
#include "setup/journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <set>

namespace uninstall {

namespace fs = std::filesystem;

namespace {

constexpr const char *kLogFile = "install.log";

std::string WithoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// One spelling per place, so that "uninstall" and "<folder>/uninstall" meet; nothing for a line
// that names no place below or beside the folder.
std::optional<std::string> Canonical(const std::string &folder, const std::string &entry)
{
    if (entry.empty() || !installer::IsOneLine(entry))
        return std::nullopt;
    if (!entry.starts_with('/')) {
        if (!unrar::IsSafeEntryName(entry))
            return std::nullopt;
        std::string out = folder;
        for (const std::string &part : unrar::EntryNameParts(entry))
            out += "/" + part;
        return out;
    }
    for (const auto &part : fs::path(entry)) {
        if (part == ".." || part == ".")
            return std::nullopt;
    }
    return WithoutTrailingSlashes(fs::path(entry).lexically_normal().string());
}

bool Inside(const std::string &path, const std::string &folder)
{
    return path == folder || path.starts_with(folder + "/");
}

void Append(std::vector<std::string> &to, const std::vector<std::string> &from)
{
    to.insert(to.end(), from.begin(), from.end());
}

} // namespace

Result Uninstall(const fs::path &installFolder, const fs::path &journalFile)
{
    Result result;
    const std::string folder = WithoutTrailingSlashes(installFolder.lexically_normal().string());
    const std::optional<installer::Journal::Contents> journal = installer::Journal::Read(journalFile);
    const bool recorded = journal && WithoutTrailingSlashes(fs::path(journal->folder).lexically_normal().string()) == folder;

    if (recorded && !journal->finished) {
        // A killed run: its record is all there is.
        const installer::RemovalReport report = installer::RemoveEntries(folder, journal->entries);
        result.removed = report.removed;
        result.kept = report.kept;
        std::error_code ignored;
        fs::remove(journalFile, ignored);
        return result;
    }

    std::ifstream in(installFolder / kLogFile, std::ios::binary);
    if (!in) {
        result.error = "Cannot read " + (installFolder / kLogFile).string();
        return result;
    }
    std::set<std::string> made;
    if (recorded) {
        for (const std::string &entry : journal->entries) {
            if (auto place = Canonical(folder, entry))
                made.insert(*place);
        }
    }
    std::vector<std::string> pending;
    // A line is one entry: a carriage return or any control character makes it no entry at all.
    for (std::string line; std::getline(in, line);) {
        if (line.empty())
            continue;
        const std::optional<std::string> place = Canonical(folder, line);
        const bool ours = place && (recorded ? made.contains(*place) : Inside(*place, folder) && *place != folder);
        if (ours)
            pending.push_back(line.ends_with('/') ? *place + "/" : *place);
        else
            result.refused.push_back(line);
    }
    in.close();

    installer::RemovalReport report = installer::RemoveEntries(folder, pending);
    Append(result.removed, report.removed);
    Append(result.refused, report.refused);
    if (const std::optional<unrar::Fd> root = unrar::OpenFolder(folder))
        ::unlinkat(root->Get(), kLogFile, 0);
    // The folders that held only the log go now.
    report = installer::RemoveEntries(folder, report.kept);
    Append(result.removed, report.removed);
    result.kept = report.kept;
    if (recorded) {
        std::error_code ignored;
        fs::remove(journalFile, ignored);
    }
    return result;
}

RegistryResult RemoveInstallRegistry(const fs::path &registryFolder, const fs::path &installFolder)
{
    using installer::Setup;
    using registry::Hive;
    RegistryResult result;
    // As the finishing step wrote them: the folder as it was chosen, the uninstaller inside it.
    const std::string folder = WithoutTrailingSlashes(installFolder.lexically_normal().string());
    const registry::Value uninstaller = (fs::path(folder) / Setup::kUninstaller).string();
    try {
        registry::Store store(registryFolder);
        auto take = [&](Hive hive, const char *key, const char *name, std::optional<registry::Value> onlyIf = {}) {
            if (store.Delete(hive, key, name, onlyIf))
                result.removed.push_back(std::string(key) + "\\" + name);
        };
        const std::optional<registry::Value> installDir = store.Read(Hive::CurrentUser, Setup::kGameKey, "InstallDir");
        const auto *named = installDir ? std::get_if<std::string>(&*installDir) : nullptr;
        if (named && WithoutTrailingSlashes(fs::path(*named).lexically_normal().string()) == folder) {
            take(Hive::CurrentUser, Setup::kGameKey, "VersionString");
            take(Hive::CurrentUser, Setup::kGameKey, "InstallDir", *installDir);
        }
        if (store.Read(Hive::LocalMachine, Setup::kUninstallKey, "UninstallString") == uninstaller) {
            take(Hive::LocalMachine, Setup::kUninstallKey, "DisplayName");
            take(Hive::LocalMachine, Setup::kUninstallKey, "UninstallString", uninstaller);
        }
    } catch (const com::Error &error) {
        result.error = error.Description();
    }
    return result;
}

} // namespace uninstall
