// uninstall [FOLDER]: removes the game installed in FOLDER (by default the folder of this program)
// as the installation's record lists it, with the autostart entry of the additional installations
// and the installation's registry values, and says in a box what it did or why it stopped (on
// the standard error too, every path). A game whose folder is not there is asked about first: its
// shortcuts, menu entries and settings go only on yes. Exit code 0 once nothing of the game is
// left, its settings included (or, for a folder that is gone, once its shortcuts, menu entries and
// settings went on that yes), else 1.
#include "installer/stringtable.h"
#include "msgboxargs.h"
#include "report.h"
#include "setup/messageboxes.h"
#include "setup/notices.h"
#include "setup/setup.h"
#include "setup/startup.h"
#include "showbox.h"
#include "uninstall/uninstall.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;

// The installer that started us from its play menu lets its lock go as it ends.
constexpr auto kLockWait = std::chrono::seconds(5);
constexpr auto kLockPoll = std::chrono::milliseconds(100);

// The box, its message on the standard error too; nothing when it cannot be shown, kUnshown when
// the display did not show it in time. The box is drawn in a fork of this process that goes on
// without an exec (msgbox::Ask), which only a process without other threads may do: this one has
// none, at every box.
std::optional<int> Show(installer::MessageBoxes::Box kind, const installer::StringTable &strings,
                        const std::string &message)
{
    std::fprintf(stderr, "uninstall: %s\n", message.c_str());
    // The question's yes takes the game's shortcuts and settings: Return alone never does.
    using Boxes = installer::MessageBoxes;
    const bool question = kind == Boxes::Box::Question;
    std::vector<std::string> arguments =
        Boxes::Arguments(kind, strings, message, question ? Boxes::ReturnTakes::No : Boxes::ReturnTakes::Yes);
    // Title and buttons of a folder without the installation's texts.
    for (const auto &[index, text] : {std::pair<size_t, const char *>{1, "Tesselund"},
                                      {5, question ? "Yes" : "OK"},
                                      {7, question ? "No" : "OK"}}) {
        if (arguments.at(index).empty())
            arguments[index] = text;
    }
    std::string error;
    const auto box = msgbox::ParseArguments(arguments, error);
    if (!box)
        return std::nullopt;
    return msgbox::ShowBox(*box, msgbox::ShowLimit(std::getenv(msgbox::kShowLimitVariable)));
}

void Tell(const installer::StringTable &strings, const std::string &message)
{
    // Without a display the standard error is all there is.
    (void)Show(installer::MessageBoxes::Box::Ok, strings, message);
}

void List(const char *what, const std::vector<std::string> &paths)
{
    for (const std::string &path : paths)
        std::fprintf(stderr, "uninstall: %s: %s\n", what, path.c_str());
}

void List(const char *what, const std::vector<installer::UnreadFile> &files)
{
    for (const installer::UnreadFile &file : files)
        std::fprintf(stderr, "uninstall: %s: %s: %s\n", what, file.path.c_str(), file.Reason().c_str());
}

// The uninstall while no installer is at work (its lock); nothing, after a box that says why, when
// the lock cannot be had.
std::optional<uninstall::Result> UninstallLocked(const installer::StringTable &strings, const fs::path &lockFile,
                                                 const fs::path &folder, uninstall::Options options)
{
    std::optional<uninstall::Result> result;
    std::error_code lockError;
    {
        // An installer at work would find its files going under it.
        installer::InstanceLock lock(lockFile);
        const auto until = std::chrono::steady_clock::now() + kLockWait;
        while (!lock.TryAcquire() && !lock.Error() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(kLockPoll);
        lockError = lock.Error();
        if (!lockError && lock.TryAcquire())
            result = uninstall::Uninstall(folder, installer::SetupPaths::FromEnvironment(), options);
    }
    // The box waits for the user with the lock let go.
    if (lockError)
        Tell(strings, installer::NoticeText(strings, installer::notices::kCannotWrite, lockFile.string(),
                                            lockError.message()));
    else if (!result)
        Tell(strings, uninstall::BusyText(strings));
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    std::error_code error;
    const fs::path folder = argc > 1 ? fs::absolute(argv[1], error) : fs::read_symlink("/proc/self/exe", error).parent_path();
    if (error) {
        std::fprintf(stderr, "uninstall: %s\n", error.message().c_str());
        return 1;
    }
    // Read before the game's files go: the texts in the language of the installation, from the
    // game's table until its record, which keeps them, is read (its folder may be gone).
    installer::StringTable strings;
    (void)strings.Load((folder / "Media" / "strings.txt").string());
    const installer::StartupPaths startup = installer::StartupPaths::FromEnvironment();
    std::optional<uninstall::Result> result = UninstallLocked(strings, startup.lockFile, folder, {});
    if (result && !result->texts.empty())
        strings.Assign(result->texts);
    if (result && result->outcome == uninstall::Result::Outcome::FolderMissing) {
        // Nothing is taken without the user's word: the folder may only be out of reach.
        const std::optional<int> answer =
            Show(installer::MessageBoxes::Box::Question, strings, uninstall::ReportText(*result, folder, strings));
        if (answer != msgbox::kFirstButton) {
            List("removed first, of an installation that never finished", result->takenBack);
            std::fprintf(stderr, "uninstall: the game's menu entries, shortcuts and settings stay\n");
            return 1;
        }
        const std::vector<std::string> takenBack = result->takenBack;
        result = UninstallLocked(strings, startup.lockFile, folder, {.withoutFolder = true});
        if (result)
            result->takenBack.insert(result->takenBack.begin(), takenBack.begin(), takenBack.end());
    }
    if (!result)
        return 1;
    List("removed first, of an installation that never finished", result->takenBack);
    List("left alone, not made by the installation", result->refused);
    List("kept for another installation", result->shared);
    List("kept, changed since the installation made it", result->changed);
    List("could not be removed", result->remaining);
    List("a link stands in the way, never followed", result->links);
    List("another file system is mounted here, never entered", result->mounts);
    List("kept, holds files of your own", result->kept);
    List("cannot be read, nothing removed", result->unreadable);
    List("cannot be written, nothing removed", result->unwritable);
    Tell(strings, uninstall::ReportText(*result, folder, strings));
    using Outcome = uninstall::Result::Outcome;
    return result->outcome == Outcome::Removed || result->outcome == Outcome::RemovedNoFiles ? 0 : 1;
}
