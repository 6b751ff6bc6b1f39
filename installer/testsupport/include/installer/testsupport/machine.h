// The machine of the installer's tests: a scratch home with the user's own files, a disk with its
// packages and the real uninstaller, the installer's setup run in-process or in a process of its
// own, the real `uninstall` and `installer` programs, and a snapshot of the home to compare with.
#pragma once

#include "installer/stringtable.h"
#include "registry/registry.h"
#include "setup/messageboxes.h"
#include "setup/processrunner.h"
#include "setup/setup.h"
#include "setup/setuppaths.h"
#include "testsupport/tempdir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace installer::test {

void WriteFile(const std::filesystem::path &path, const std::string &text);
std::string ReadAll(const std::filesystem::path &path);
// A test's name made of a case's words.
std::string TestName(const char *what);

// Every path below `root` with its contents, a link named as itself ("<link> target") and a
// folder as "<dir>"; `skip` leaves a path out.
std::map<std::string, std::string> SnapshotOf(const std::filesystem::path &root,
                                              const std::function<bool(const std::filesystem::path &)> &skip = {});

// The programs the installation starts, scripted: every start is logged; the message box program
// answers from the queue (no answer is the second button, no), or is the real one where `boxes`
// starts it, everything else exits 0; `onRun` sees each start first and `onBox` each box before its
// answer (a test may change the world there: put a disk in the drive, or kill the run).
struct ScriptedRunner : ProcessRunner {
    struct Call {
        std::string program;
        std::vector<std::string> arguments;
        bool wait;
    };
    std::vector<Call> calls;
    std::deque<std::optional<int>> answers;
    std::function<void(const Call &)> onRun;
    std::function<void(const Call &)> onBox;
    ProcessRunner *boxes = nullptr;

    std::optional<int> Run(const std::string &program, const std::vector<std::string> &arguments, bool wait) override;
    std::vector<Call> Boxes() const;
};

// The window around the installation: what it was told and shown, in order.
struct RecordingHost : SetupHost {
    std::vector<std::string> errors, events;
    std::vector<float> progress;
    std::function<void(float)> onProgress;
    std::optional<int> endCode;

    void ReportError(const std::string &message) override { errors.push_back(message); }
    void ShowNotice(const std::string &message) override { events.push_back("notice " + message); }
    void SetProgress(float fraction) override;
    void ShowProgressScreen() override { events.push_back("progress"); }
    void ShowQualityScreen() override { events.push_back("quality"); }
    void ShowInstallMenu() override { events.push_back("install menu"); }
    void ReleaseSounds() override { events.push_back("sounds released"); }
    void ReleaseInstanceLock() override { events.push_back("lock released"); }
    void EndProcess(int code) override { endCode = code; }
};

struct Machine : ::testing::Test {
    testsupport::TempDir root{"machine"};
    std::filesystem::path home = std::filesystem::path(root.Path()) / "home";
    std::filesystem::path disk = std::filesystem::path(root.Path()) / "disk";
    std::filesystem::path run = std::filesystem::path(root.Path()) / "run";
    std::filesystem::path tmp = std::filesystem::path(root.Path()) / "tmp";
    std::filesystem::path runtime = run; // XDG_RUNTIME_DIR of the programs: where their lock file is
    std::filesystem::path registryFolder = home / ".config/kestrune";
    std::filesystem::path install = home / "Games/Tesselund";
    std::filesystem::path second = home / "Other games/Tesselund";
    SetupPaths paths;
    StringTable strings;
    RecordingHost host;
    ScriptedRunner runner;
    WorkerFlags flags;
    std::unique_ptr<MessageBoxes> boxes;
    std::unique_ptr<installer::Setup> setup;
    // More lines of the disk's string table, for the installations to come.
    std::string diskStrings;
    // The disk's string table in place of the machine's own (UseSampleDisk).
    std::filesystem::path diskStringsFile;
    // More "NAME=value" entries of the real programs' environment.
    std::vector<std::string> environment;
    // Folders mounted again (bind mounts: the folder, then the path it is mounted at) for the real
    // programs and InPrivateMounts, in a mount namespace of their own that nothing else sees.
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> binds;
    // Empty file systems of their own (tmpfs), mounted at these folders beside the binds.
    std::vector<std::filesystem::path> fileSystems;
    // Folders mounted again onto themselves read-only (as a disk gone read-only), after the others.
    std::vector<std::filesystem::path> readOnly;

    // Whether bind mounts can be made here: as root, or in a user namespace of the test's own.
    static bool CanBindMount();
    // What a child that had not ended within a generous wait gives (it is killed then), and one
    // that could not enter its mount namespace.
    static constexpr int kHung = -2;
    static constexpr int kNoPrivateMounts = 125;

    // `body` in a child of its own that sees the binds and file systems, as do the programs it
    // runs: its exit code, -1, kHung or kNoPrivateMounts.
    int InPrivateMounts(const std::function<int()> &body);

    // The real programs.
    static std::filesystem::path UninstallProgram();
    static std::filesystem::path InstallerProgram();
    static std::filesystem::path MsgBoxProgram();

    // The user's own files (in the home, on the desktop, beside the game, behind a link) and the
    // desktop's own folders; a disk with a core package, a settings package and the uninstaller;
    // the disk's values in the registry, as its first start wrote them.
    void SetUp() override;
    // From here on the machine's user is another one, with a home of their own: their files, the
    // desktop's folders and the disk's values in their settings, as SetUp makes them. The programs
    // run with that home; the disk and the folders outside the homes are shared.
    void BecomeAnotherUser(const std::filesystem::path &theirHome);
    // The settings hive file `name` moved into the folder "dotfiles" beside the home, with a link to
    // it in its place, as a user's dotfiles keep it: that folder.
    std::filesystem::path LinkHiveIntoDotfiles(const std::string &name);
    void SetUpHome();

    // The setup of the string table in `stringsFile`, into `folder` (else `install`).
    void MakeSetup(const std::filesystem::path &stringsFile, const std::filesystem::path &folder = {});
    // The disk's own string table with more packages, into `folder` (else `install`).
    void Make(const std::string &extraPackages = "", const std::filesystem::path &folder = {});

    // The sample disk's table of the language `media` ("MediaFran" ...) with its packages and
    // documents beside it, as its language screen chose it: the installations to come are made from
    // it, in that language.
    void UseSampleDisk(const std::filesystem::path &sampleDisk, const std::string &media);

    // The whole installation as the installer runs it; true when it completed.
    bool Install();
    // An installation in `folder` whose run finished: its log is there, and its record says so (a
    // run under way, or killed, has its log from its start on).
    bool Installed(const std::filesystem::path &folder) const;

    // The same in a process of its own, as a new start of the installer makes it; killed (SIGKILL)
    // at its `killAt`th step (a progress report, or a program it starts) when that comes.
    struct Ran {
        bool killed = false;
        bool complete = false;
    };
    Ran InstallElsewhere(const std::filesystem::path &folder, int killAt = 0);

    // A real program with a home of its own and no display: its box goes to the standard error
    // ("stderr.txt" in `run`). In the child of a fork: it never returns.
    [[noreturn]] void ExecProgram(const std::filesystem::path &program, const std::vector<std::string> &arguments,
                                  rlim_t fileSizeLimit = RLIM_INFINITY) const;
    // Its exit code, -1 when a signal ended it, or kHung.
    int RunProgram(const std::filesystem::path &program, const std::vector<std::string> &arguments = {},
                   rlim_t fileSizeLimit = RLIM_INFINITY) const;
    // The installation in `folder` as the build before left it: its record and its log carry no
    // installation's mark.
    void AsTheBuildBeforeLeftIt(const std::filesystem::path &folder) const;

    // What the programs said on the standard error since the last call.
    std::string TakeStderr() const;

    // The uninstaller as the user starts it: the one in the folder, else the disk's, told the folder.
    std::pair<std::filesystem::path, std::vector<std::string>> UninstallCommand(const std::filesystem::path &folder) const;
    int RunUninstall(const std::filesystem::path &folder, rlim_t fileSizeLimit = RLIM_INFINITY) const;

    // The next start of the installer: the copy, here without a disk to go on with.
    std::vector<std::string> NextStartArguments() const;
    int NextStart() const;

    // Every path below the home with its contents; the registry's own files stay by design (its
    // values are looked at on their own).
    std::map<std::string, std::string> Snapshot() const;

    std::optional<std::string> GameValue(registry::Hive hive, const char *key, const char *name) const;
    // The installations' records in the settings folder.
    std::vector<std::filesystem::path> RecordFiles() const;
    std::vector<std::filesystem::path> ShortcutFiles() const;

    // What holds after every step: a shortcut starts a game that is there; an installation's log
    // lists everything in its folder and every shortcut that starts it; the registry names only an
    // installation that is there.
    void CheckTheInstallations(const std::string &after) const;
    void CheckTheSettingsAreGone() const;
};

} // namespace installer::test
