/*
 * Takes an installation's values out of the registry hives, or points them at another
 * installation, and checks beforehand which hives can be read or changed. Changes reads the
 * current values once and turns them into an ordered list of writes and conditional deletes.
 * RemoveInstallRegistry applies that list and reports each value it changed.
 * UnwritableInstallRegistry uses the same list only to learn which hives would be touched.
 * UnreadableInstallRegistry tries the two reads that Changes depends on.
 */
#include "setup/installsettings.h"

#include "com/error.h"
#include "registry/registry.h"
#include "setup/installkeys.h"
#include "setup/record.h"
#include "setup/setup.h"

#include <set>
#include <tuple>

namespace installer {

namespace fs = std::filesystem;

namespace {

// One change of a value: written anew, or removed (only while it holds `onlyIf`, when given).
struct Change {
    registry::Hive hive;
    const char *key;
    const char *name;
    std::optional<registry::Value> write;
    std::optional<registry::Value> onlyIf;
};

// What takes the installation's values away, as the values are now: each only while it still
// names the folder.
std::vector<Change> Changes(const registry::Store &store, const std::string &folder,
                            const std::optional<std::string> &next)
{
    using registry::Hive;
    // Compared by exact string equality with UninstallString, so it must be built from the folder
    // already passed through RecordFolder.
    const registry::Value uninstaller = (fs::path(folder) / Setup::kUninstaller).string();
    std::vector<Change> changes;
    const std::optional<registry::Value> installDir = store.Read(Hive::CurrentUser, kGameKey, "InstallDir");
    const auto *named = installDir ? std::get_if<std::string>(&*installDir) : nullptr;
    // Only a string InstallDir counts, and only when RecordFolder of it equals the folder; any
    // other value leaves the game key untouched.
    const bool namesIt = named && RecordFolder(*named) == folder;
    // InstallDir is deleted after VersionString, so a stop in between still leaves the value this
    // choice rests on, and a later call rebuilds the same changes.
    if (namesIt && next) {
        changes.push_back({Hive::CurrentUser, kGameKey, "InstallDir", *next, {}});
    } else if (namesIt) {
        changes.push_back({Hive::CurrentUser, kGameKey, "VersionString", {}, {}});
        changes.push_back({Hive::CurrentUser, kGameKey, "InstallDir", {}, *installDir});
    }
    const std::optional<registry::Value> entry = store.Read(Hive::LocalMachine, kUninstallKey, "UninstallString");
    // An empty optional never equals a value, so a missing UninstallString takes neither of the
    // first two branches.
    if (entry == uninstaller && next) {
        changes.push_back({Hive::LocalMachine, kUninstallKey, "UninstallString",
                           (fs::path(*next) / Setup::kUninstaller).string(), {}});
    } else if (entry == uninstaller) {
        // DisplayName goes before UninstallString for the same reason as VersionString: the value
        // that selects this branch goes last.
        changes.push_back({Hive::LocalMachine, kUninstallKey, "DisplayName", {}, {}});
        changes.push_back({Hive::LocalMachine, kUninstallKey, "UninstallString", {}, uninstaller});
    } else if (!next && namesIt && !entry) {
        // A finishing stopped between the entry's two values: its name alone names nothing.
        changes.push_back(
            {Hive::LocalMachine, kUninstallKey, "DisplayName", {}, registry::Value(std::string("Tesselund"))});
    }
    return changes;
}

} // namespace

RegistryResult RemoveInstallRegistry(const fs::path &registryFolder, const fs::path &installFolder,
                                     const std::optional<std::string> &next)
{
    RegistryResult result;
    // As the finishing step wrote them: the folder as it was chosen, the uninstaller inside it.
    const std::string folder = RecordFolder(installFolder.string());
    try {
        registry::Store store(registryFolder);
        for (const Change &change : Changes(store, folder, next)) {
            // A write is always reported as changed; a delete only when Delete returns true.
            if (change.write)
                store.Write(change.hive, change.key, change.name, *change.write);
            else if (!store.Delete(change.hive, change.key, change.name, change.onlyIf))
                continue;
            // Key and name joined by a backslash, for example kGameKey followed by "\InstallDir".
            result.changed.push_back(std::string(change.key) + "\\" + change.name);
        }
    } catch (const com::Error &error) {
        // A throw ends the list partway; changes already made stay listed in result.changed.
        result.error = error.Description();
    }
    return result;
}

std::vector<UnreadFile> UnwritableInstallRegistry(const fs::path &registryFolder, const fs::path &installFolder,
                                                  const std::optional<std::string> &next)
{
    std::vector<UnreadFile> out;
    try {
        const registry::Store store(registryFolder);
        std::set<registry::Hive> hives;
        for (const Change &change : Changes(store, RecordFolder(installFolder.string()), next))
            hives.insert(change.hive);
        // Only hives with at least one pending change are checked; with nothing to change the
        // result is empty.
        for (const registry::Hive hive : hives) {
            if (const auto problem = store.CheckWrite(hive))
                out.push_back({problem->folder.string(), problem->error});
        }
    } catch (const com::Error &error) {
        // Read already: a hive that cannot be read is said by UnreadableInstallRegistry.
        out.push_back({registryFolder.string(), {}, error.Description()});
    }
    return out;
}

std::vector<UnreadFile> UnreadableInstallRegistry(const fs::path &registryFolder)
{
    using registry::Hive;
    std::vector<UnreadFile> out;
    // Built outside the try, so a throw from the constructor goes to the caller.
    const registry::Store store(registryFolder);
    for (const auto &[hive, key, name] : {std::tuple{Hive::CurrentUser, kGameKey, "InstallDir"},
                                          std::tuple{Hive::LocalMachine, kUninstallKey, "UninstallString"}}) {
        try {
            (void)store.Read(hive, key, name);
        } catch (const com::Error &error) {
            // The reader's words name the file, which the list names already.
            const std::string file = store.HiveFile(hive).string();
            std::string reason = error.Description();
            // For a reason "F: bad header", where F is the hive file, only "bad header" is kept.
            if (const size_t at = reason.find(file + ": "); at != std::string::npos)
                reason = reason.substr(at + file.size() + 2);
            out.push_back({file, {}, reason});
        }
    }
    return out;
}

} // namespace installer
