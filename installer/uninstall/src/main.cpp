// uninstall [FOLDER]: removes the game installed in FOLDER (by default the folder of this program)
// as its "install.log" and the installation's record list it, with the autostart entry of the
// additional installations, the installer's lock file and the installation's registry values.
#include "setup/setup.h"
#include "setup/startup.h"
#include "uninstall/uninstall.h"

#include <cstdio>
#include <filesystem>

int main(int argc, char **argv)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path folder = argc > 1 ? fs::absolute(argv[1], error) : fs::read_symlink("/proc/self/exe", error).parent_path();
    if (error) {
        std::fprintf(stderr, "uninstall: %s\n", error.message().c_str());
        return 1;
    }
    const installer::SetupPaths paths = installer::SetupPaths::FromEnvironment();
    const installer::StartupPaths startup = installer::StartupPaths::FromEnvironment();
    // An installer at work would find its files going under it.
    installer::InstanceLock lock(startup.lockFile);
    if (!lock.TryAcquire()) {
        std::fprintf(stderr, "uninstall: the installer is running; close it first\n");
        return 1;
    }
    const uninstall::Result result = uninstall::Uninstall(folder, paths.journalFile);
    if (!result.error.empty()) {
        std::fprintf(stderr, "uninstall: %s\n", result.error.c_str());
        return 1;
    }
    const uninstall::RegistryResult values = uninstall::RemoveInstallRegistry(paths.registryFolder, folder);
    if (!values.error.empty())
        std::fprintf(stderr, "uninstall: the installation's settings stay: %s\n", values.error.c_str());
    installer::RemoveAutostartEntry(paths.autostartFolder);
    fs::remove(startup.lockFile, error); // held by us: nobody else is waiting on it
    for (const std::string &entry : result.refused)
        std::fprintf(stderr, "uninstall: left alone, not made by the installation: %s\n", entry.c_str());
    for (const std::string &entry : result.kept)
        std::fprintf(stderr, "uninstall: kept (not empty or not removable): %s\n", entry.c_str());
    return 0;
}
