#include "setup/installsettings.h"

#include "com/error.h"
#include "registry/registry.h"
#include "setup/installkeys.h"
#include "setup/record.h"
#include "setup/setup.h"

#include <tuple>

namespace installer {

namespace fs = std::filesystem;

RegistryResult RemoveInstallRegistry(const fs::path &registryFolder, const fs::path &installFolder,
                                     const std::optional<std::string> &next)
{
    using registry::Hive;
    RegistryResult result;
    // As the finishing step wrote them: the folder as it was chosen, the uninstaller inside it.
    const std::string folder = RecordFolder(installFolder.string());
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
        const std::optional<registry::Value> installDir = store.Read(Hive::CurrentUser, kGameKey, "InstallDir");
        const auto *named = installDir ? std::get_if<std::string>(&*installDir) : nullptr;
        if (named && RecordFolder(*named) == folder) {
            if (next) {
                store.Write(Hive::CurrentUser, kGameKey, "InstallDir", *next);
                changed(kGameKey, "InstallDir");
            } else {
                take(Hive::CurrentUser, kGameKey, "VersionString");
                take(Hive::CurrentUser, kGameKey, "InstallDir", *installDir);
            }
        }
        if (store.Read(Hive::LocalMachine, kUninstallKey, "UninstallString") == uninstaller) {
            if (next) {
                store.Write(Hive::LocalMachine, kUninstallKey, "UninstallString",
                            (fs::path(*next) / Setup::kUninstaller).string());
                changed(kUninstallKey, "UninstallString");
            } else {
                take(Hive::LocalMachine, kUninstallKey, "DisplayName");
                take(Hive::LocalMachine, kUninstallKey, "UninstallString", uninstaller);
            }
        } else if (!next && named && RecordFolder(*named) == folder &&
                   !store.Read(Hive::LocalMachine, kUninstallKey, "UninstallString")) {
            // A finishing stopped between the entry's two values: its name alone names nothing.
            take(Hive::LocalMachine, kUninstallKey, "DisplayName", registry::Value(std::string("Tesselund")));
        }
    } catch (const com::Error &error) {
        result.error = error.Description();
    }
    return result;
}

std::vector<UnreadFile> UnreadableInstallRegistry(const fs::path &registryFolder)
{
    using registry::Hive;
    std::vector<UnreadFile> out;
    const registry::Store store(registryFolder);
    for (const auto &[hive, key, name] : {std::tuple{Hive::CurrentUser, kGameKey, "InstallDir"},
                                          std::tuple{Hive::LocalMachine, kUninstallKey, "UninstallString"}}) {
        try {
            (void)store.Read(hive, key, name);
        } catch (const com::Error &error) {
            // The reader's words name the file, which the list names already.
            const std::string file = store.HiveFile(hive).string();
            std::string reason = error.Description();
            if (const size_t at = reason.find(file + ": "); at != std::string::npos)
                reason = reason.substr(at + file.size() + 2);
            out.push_back({file, {}, reason});
        }
    }
    return out;
}

} // namespace installer
