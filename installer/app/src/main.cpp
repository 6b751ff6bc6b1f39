// installer: the game installer on the disk.
//   installer                      first start: prepares a private copy and starts it
//   installer ... -CDPath FOLDER   the copy: FOLDER (the rest of the line) is the disk's folder
//   installer -AdditionalInstall   after a restart: the additional installations still open
#include "app/displaycheck.h"
#include "app/installerapp.h"
#include "app/sessionend.h"
#include "setup/installations.h"
#include "setup/processrunner.h"
#include "setup/setup.h"
#include "setup/startup.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

int main(int argc, char **argv)
{
    namespace fs = std::filesystem;
    using namespace installer;
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const CommandLine line = CommandLine::Parse(arguments);
    const StartupPaths paths = StartupPaths::FromEnvironment();
    std::error_code error;
    const fs::path own = fs::read_symlink("/proc/self/exe", error);
    if (error) {
        std::fprintf(stderr, "installer: cannot find its own program file: %s\n", error.message().c_str());
        return 1;
    }

    if (!line.cdPath) {
        // What killed copies left in the temporary folder goes at every start.
        (void)RemoveLeftCopies(paths);
        // Nothing is prepared for a copy that could show no window.
        if (const auto why = WhyNoDisplay()) {
            std::fprintf(stderr, "installer: %s\n", why->c_str());
            return 1;
        }
        SpawnProcessRunner runner;
        const FirstStartResult started = FirstStart(own, arguments, paths, runner);
        if (!started.copy) {
            std::fprintf(stderr, "installer: %s\n", started.error.c_str());
            return 1;
        }
        return 0;
    }

    // The private copy leaves nothing behind, however it ends; while it runs its folder is held, so
    // that no other start takes it for a killed copy's. The first start's handle on that lock came
    // with the program: the programs this one starts do not keep it.
    (void)::close_range(3, ~0u, CLOSE_RANGE_CLOEXEC);
    const PrivateCopyLock held(own, paths);
    (void)RemoveLeftCopies(paths);
    struct PrivateCopy {
        const fs::path &own;
        const StartupPaths &paths;
        ~PrivateCopy() { RemovePrivateCopy(own, paths); }
    } privateCopy{own, paths};
    // The session's end (SIGTERM, SIGINT, the display going away) ends the copy at once, whatever it
    // is doing, with its private folder gone; the installation stays as a kill leaves it.
    const SessionEnd sessionEnd([&own, &paths] { RemovePrivateCopy(own, paths); });

    InstanceLock lock(paths.lockFile);
    if (!lock.TryAcquire()) {
        if (!lock.Error())
            return 0; // another copy runs
        std::fprintf(stderr, "installer: cannot make the lock file \"%s\": %s\n", paths.lockFile.c_str(),
                     lock.Error().message().c_str());
        return 1;
    }
    // A run killed half way is taken back before anything else looks at the disk.
    Installations installations(SetupPaths::FromEnvironment());
    (void)installations.TakeBackUnfinishedRuns();
    for (const RefusedRecord &refused : installations.Refused())
        std::fprintf(stderr, "installer: %s names the folder \"%s\", which is not a game folder of its own: nothing "
                     "named in it is removed or changed\n", refused.file.c_str(), refused.folder.c_str());
    fs::current_path(line.cdFolder, error);
    if (error) {
        std::fprintf(stderr, "installer: cannot use the disk folder \"%s\": %s\n", line.cdFolder.c_str(),
                     error.message().c_str());
        return 1;
    }
    if (const auto disk = ReadGameString(paths.registryFolder, "ExeCDPath"))
        fs::current_path(fs::path(*disk).parent_path(), error); // else the folder after -CDPath stays
    // Without a window nobody could answer or end the copy: it ends at once, its lock and its
    // folder with it.
    if (const auto why = WhyNoDisplay()) {
        std::fprintf(stderr, "installer: %s\n", why->c_str());
        return 1;
    }

    InstallerApp::Mode mode = InstallerApp::Mode::NewInstallation;
    if (line.additionalInstall) {
        RemoveAutostartEntry(paths.autostartFolder);
        const auto folder = ReadGameString(paths.registryFolder, "InstallDir");
        if (!folder)
            return 1;
        if (AllAdditionalOffered(*folder))
            return 0;
        mode = InstallerApp::Mode::AdditionalInstallation;
    } else if (IsInstalled(paths.registryFolder)) {
        mode = InstallerApp::Mode::Installed;
    }

    InstallerApp app;
    app.SetStartFolder(fs::current_path(error).string());
    app.SetReleaseInstanceLock([&lock] { lock.Release(); });
    // The first start put the music beside the copy.
    if (fs::exists(own.parent_path() / "Back.ogg", error))
        app.SetMusicFile((own.parent_path() / "Back.ogg").string());
    if (!app.Init(mode))
        return 1;
    app.RunMessageLoop();
    app.JoinWorker();
    return 0;
}
