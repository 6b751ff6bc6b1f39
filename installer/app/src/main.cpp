// installer: the game installer on the disk.
//   installer                      first start: prepares a private copy and starts it
//   installer ... -CDPath FOLDER   the copy: FOLDER (the rest of the line) is the disk's folder
//   installer -AdditionalInstall   after a restart: the additional installations still open
#include "app/displaycheck.h"
#include "app/displayhandoff.h"
#include "app/installerapp.h"
#include "app/sessionend.h"
#include "setup/installations.h"
#include "setup/processrunner.h"
#include "setup/setup.h"
#include "setup/startup.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace installer;

// Exit codes of the process.
constexpr int kDone = 0;
constexpr int kFailed = 1;

int Fail(const std::string &why)
{
    std::fprintf(stderr, "installer: %s\n", why.c_str());
    return kFailed;
}

// How long the first start keeps the display for a copy that neither looks at it nor ends.
constexpr auto kHandOffLimit = std::chrono::seconds(30);

// The first start from the disk: prepares the private copy and starts it. Nothing is prepared, and
// no copy goes on, where no window could be seen.
int StartFromDisk(const fs::path &own, const std::vector<std::string> &arguments, const StartupPaths &paths)
{
    // What killed copies left in the temporary folder goes at every start.
    (void)RemoveLeftCopies(paths);
    DisplayHandOff handOff;
    const DisplayCheck display;
    if (const auto &why = display.WhyNoDisplay())
        return Fail(*why);
    SpawnProcessRunner runner;
    const FirstStartResult started = FirstStart(own, arguments, paths, runner);
    if (!started.copy) {
        // Said in the installer's box, drawn by the disk's box program: the user who started it
        // sees nothing else of it.
        InstallerApp app;
        app.SetStartFolder(own.parent_path().string());
        app.ReportError(started.error);
        return kFailed;
    }
    handOff.WaitForCopy(kHandOffLimit);
    return kDone;
}

// A run killed half way is taken back before anything else looks at the disk.
void TakeBackKilledRuns()
{
    const SetupPaths paths = SetupPaths::FromEnvironment();
    Installations installations(paths);
    (void)installations.TakeBackUnfinishedRuns();
    for (const RefusedRecord &refused : installations.Refused())
        std::fprintf(stderr, "installer: %s names the folder \"%s\", which is not a game folder of its own: nothing "
                     "named in it is removed or changed\n", refused.file.c_str(), refused.folder.c_str());
    for (const UnreadFile &unread : paths.unreadable)
        std::fprintf(stderr, "installer: %s cannot be read, so nothing is taken back or installed: %s\n",
                     unread.path.c_str(), unread.error.message().c_str());
    for (const UnreadFile &unread : installations.UnreadableRecords())
        std::fprintf(stderr, "installer: %s cannot be read: %s\n", unread.path.c_str(), unread.error.message().c_str());
}

// The disk program's folder becomes the current one: the folder the first start wrote down, else
// the one after -CDPath.
std::optional<int> EnterDiskFolder(const CommandLine &line, const StartupPaths &paths)
{
    std::error_code error;
    fs::current_path(line.cdFolder, error);
    if (error)
        return Fail("cannot use the disk folder \"" + line.cdFolder + "\": " + error.message());
    if (const auto disk = ReadGameString(paths.registryFolder, "ExeCDPath"))
        fs::current_path(fs::path(*disk).parent_path(), error);
    return std::nullopt;
}

// The copy's mode, or its exit code when it has nothing to do.
std::variant<InstallerApp::Mode, int> ChooseMode(const CommandLine &line, const StartupPaths &paths)
{
    if (line.additionalInstall) {
        RemoveAutostartEntry(paths.autostartFolder);
        const auto folder = ReadGameString(paths.registryFolder, "InstallDir");
        if (!folder)
            return kFailed;
        if (AllAdditionalOffered(*folder))
            return kDone;
        return InstallerApp::Mode::AdditionalInstallation;
    }
    return IsInstalled(paths.registryFolder) ? InstallerApp::Mode::Installed : InstallerApp::Mode::NewInstallation;
}

// The window and its loop, until the user or the game's engine ends them.
int RunWindow(InstallerApp::Mode mode, const fs::path &own, InstanceLock &lock, const SessionEnd &sessionEnd)
{
    std::error_code error;
    InstallerApp app;
    app.SetStartFolder(fs::current_path(error).string());
    app.SetReleaseInstanceLock([&lock] { lock.Release(); });
    app.SetDisplayLost([&sessionEnd] { sessionEnd.EndForLostDisplay(); });
    // The first start put the music beside the copy.
    if (fs::exists(own.parent_path() / "Back.ogg", error))
        app.SetMusicFile((own.parent_path() / "Back.ogg").string());
    if (!app.Init(mode))
        return kFailed;
    app.RunMessageLoop();
    app.JoinWorker();
    return kDone;
}

// The private copy: one at a time, it installs or offers the play menu, and leaves nothing behind
// however it ends.
int RunCopy(const fs::path &own, const CommandLine &line, const StartupPaths &paths)
{
    // While the copy runs its folder is held, so that no other start takes it for a killed copy's.
    // The first start's handle on that lock came with the program: the programs this one starts
    // do not keep it.
    (void)::close_range(3, ~0u, CLOSE_RANGE_CLOEXEC);
    files::FileDescriptor handOff = TakeDisplayHandOff();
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
            return kDone; // another copy runs
        return Fail("cannot make the lock file \"" + paths.lockFile.string() + "\": " + lock.Error().message());
    }
    TakeBackKilledRuns();
    if (const auto failed = EnterDiskFolder(line, paths))
        return *failed;
    // Without a window nobody could answer or end the copy: it ends at once, its lock and its
    // folder with it. The look's video stays started until the window exists.
    const DisplayCheck display;
    handOff.Reset(); // the first start may let go of the display now
    if (const auto &why = display.WhyNoDisplay())
        return Fail(*why);
    const auto mode = ChooseMode(line, paths);
    if (const int *exitCode = std::get_if<int>(&mode))
        return *exitCode;
    return RunWindow(std::get<InstallerApp::Mode>(mode), own, lock, sessionEnd);
}

} // namespace

int main(int argc, char **argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const CommandLine line = CommandLine::Parse(arguments);
    const StartupPaths paths = StartupPaths::FromEnvironment();
    std::error_code error;
    const fs::path own = fs::read_symlink("/proc/self/exe", error);
    if (error)
        return Fail("cannot find its own program file: " + error.message());
    return line.cdPath ? RunCopy(own, line, paths) : StartFromDisk(own, arguments, paths);
}
