// Kills and failed calls at chosen places of an installation and an uninstall (testsupport/
// tracedcalls.h: the child is stopped before its call that changes the disk, or the call fails as
// on a full disk): the next start and the next uninstall finish what was cut short, and every
// failure is said once.
#include "installer/testsupport/machine.h"
#include "rar4writer.h"
#include "setup/installations.h"
#include "setup/installkeys.h"
#include "setup/record.h"
#include "setup/startup.h"
#include "testsupport/tracedcalls.h"
#include "uninstall/uninstall.h"

#include <gmock/gmock.h>

#include <sys/syscall.h>

#include <fstream>

namespace installer {
namespace {

namespace fs = std::filesystem;
using namespace test;
using testsupport::Decision;
using testsupport::DiskCall;

class Faults : public Machine {
protected:
    void SetUp() override
    {
        if (!testsupport::CanTraceCalls())
            GTEST_SKIP() << "the calls of a child cannot be watched here";
        Machine::SetUp();
    }

    // The home as it is now, to be put back before each try.
    void KeepHome() { fs::copy(home, kept, fs::copy_options::recursive | fs::copy_options::copy_symlinks); }
    void PutHomeBack()
    {
        fs::remove_all(home);
        fs::copy(kept, home, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }

    // The whole installation in a traced child: 10 when it completed, plus its error boxes.
    testsupport::TracedRun TracedInstall(const fs::path &folder, const std::function<Decision(const DiskCall &)> &decide,
                                         const std::string &extraPackages = "")
    {
        return testsupport::TraceCalls(
            [this, folder, extraPackages] {
                Make(extraPackages, folder);
                const bool complete = Install();
                std::ofstream(run / "errors.txt") << ::testing::PrintToString(host.errors);
                return (complete ? 10 : 0) + static_cast<int>(host.errors.size());
            },
            decide);
    }

    // The decision for a run killed before its `killAt`th call, counted in `calls`, that changes the
    // disk outside `skip` (the game's data files, which are all alike); `reached` gets the call's path.
    static Decision KillBefore(const DiskCall &call, int killAt, const std::string &skip, int &calls,
                               std::vector<std::string> &reached)
    {
        const bool kill = !call.path.starts_with(skip) && ++calls == killAt;
        if (kill)
            reached.push_back(call.path);
        return Decision{kill ? Decision::Kill : Decision::Go};
    }

    fs::path kept = fs::path(root.Path()) / "kept home";
};

bool IsRename(const DiskCall &call)
{
    return call.number == SYS_rename || call.number == SYS_renameat || call.number == SYS_renameat2;
}

// ---------------------------------------------------------------------------------------------
// `uninstall` killed before any of its calls: the record goes last, so the next one finishes it,
// the settings included.

struct UninstallKillCase {
    const char *what;
    bool secondInstallation; // another one there, which the settings then name
    bool unnamedFiles = true; // false: O_TMPFILE fails, as on FAT or a network share
};

class UninstallKilled : public Faults, public ::testing::WithParamInterface<UninstallKillCase> {};

TEST_P(UninstallKilled, AtAnyCallIsFinishedByTheNextUninstall)
{
    const UninstallKillCase &c = GetParam();
    const auto before = Snapshot();
    if (c.secondInstallation) {
        ASSERT_TRUE(InstallElsewhere(second).complete);
    }
    const auto withSecond = Snapshot();
    ASSERT_TRUE(InstallElsewhere(install).complete);
    KeepHome();
    // The uninstaller's work in a process of its own, as the program runs it (the real program's
    // start-up would take most of the time here; the tables of machine_test.cpp run it).
    const auto uninstallHere = [this] { return static_cast<int>(uninstall::Uninstall(install, paths).outcome); };
    std::vector<std::string> killedBefore; // the calls the kills reached
    for (int killAt = 1;; ++killAt) {
        SCOPED_TRACE("killed before call " + std::to_string(killAt));
        PutHomeBack();
        // Every call but the removal of the game's data files one by one, which are all alike.
        int calls = 0;
        const std::string data = (install / "Data").string() + "/";
        const testsupport::TracedRun traced =
            testsupport::TraceCalls(uninstallHere, [&](const DiskCall &call) {
                if (!c.unnamedFiles && testsupport::MakesUnnamedFile(call))
                    return Decision{Decision::Fail, EOPNOTSUPP};
                return KillBefore(call, killAt, data, calls, killedBefore);
            });
        ASSERT_EQ(traced.problem, "");
        // The kill reached the call it names, or the run ended before it, every call counted.
        ASSERT_EQ(traced.killed, killedBefore.size() == static_cast<size_t>(killAt));
        if (!traced.killed) {
            ASSERT_EQ(calls, killAt - 1);
        }
        const uninstall::Result next = uninstall::Uninstall(install, paths);
        EXPECT_EQ(next.outcome, traced.killed ? uninstall::Result::Outcome::Removed : uninstall::Result::Outcome::NoRecord);
        CheckTheInstallations("the next uninstall");
        if (c.secondInstallation) {
            EXPECT_EQ(GameValue(registry::Hive::CurrentUser, kGameKey, "InstallDir"), second.string());
            EXPECT_EQ(Snapshot(), withSecond);
        } else {
            CheckTheSettingsAreGone();
            EXPECT_EQ(Snapshot(), before);
        }
        if (!traced.killed || HasFailure())
            break;
    }
    // The kills reached the uninstall's steps: the settings, and the record last.
    EXPECT_THAT(killedBefore, ::testing::Contains(::testing::StartsWith(registryFolder.string() + "/.")));
    EXPECT_THAT(killedBefore, ::testing::Contains(RecordFile(registryFolder, install.string()).string()));
}

INSTANTIATE_TEST_SUITE_P(Machine, UninstallKilled,
                         ::testing::Values(UninstallKillCase{"the only installation", false},
                                           UninstallKillCase{"beside a second installation", true},
                                           UninstallKillCase{"without unnamed files", false, false}),
                         [](const ::testing::TestParamInfo<UninstallKillCase> &info) { return TestName(info.param.what); });

// The settings' hive that cannot be written: an error, the record kept, and the next uninstall
// takes the settings.
TEST_F(Machine, AHiveThatCannotBeWrittenIsAnErrorAndTheNextUninstallFinishes)
{
    const auto before = Snapshot();
    ASSERT_TRUE(InstallElsewhere(install).complete);
    EXPECT_EQ(RunUninstall(install, 64), 1) << "a hive cannot grow past 64 bytes";
    EXPECT_THAT(TakeStderr(), ::testing::HasSubstr("settings cannot be written"));
    EXPECT_TRUE(ReadRecord(RecordFile(registryFolder, install.string())));
    EXPECT_EQ(GameValue(registry::Hive::CurrentUser, kGameKey, "InstallDir"), install.string());
    EXPECT_EQ(RunUninstall(install), 0) << TakeStderr();
    CheckTheSettingsAreGone();
    EXPECT_EQ(Snapshot(), before);
}

// ---------------------------------------------------------------------------------------------
// An installation killed before each of its renames, when a writer's temporary file is complete:
// the next start and uninstall leave the home as it was.

struct InstallKillCase {
    const char *what;
    bool reinstall;
    std::function<bool(const DiskCall &)> killedBefore; // the calls to kill it before, each in turn
    const char *reached; // a kill reached the rename of a file of this name
};

class InstallKilledAtARename : public Faults, public ::testing::WithParamInterface<InstallKillCase> {};

TEST_P(InstallKilledAtARename, LeavesNoLeftoverAfterTheNextStartAndUninstall)
{
    const InstallKillCase &c = GetParam();
    const auto before = Snapshot();
    if (c.reinstall) {
        ASSERT_TRUE(InstallElsewhere(install).complete);
        // A patched game: every file differs, so each is written anew and takes its name by a rename.
        std::vector<rar4::Entry> core{{"Data", "", rar4::Entry::Directory}};
        for (int i = 0; i < 8; ++i)
            core.push_back({"Data/Sub" + std::to_string(i % 3) + "/f" + std::to_string(i) + ".dat", std::string(100 + i, 'p')});
        ASSERT_TRUE(rar4::WriteArchive((disk / "core.rar").string(), core));
    }
    KeepHome();
    std::vector<std::string> killedBefore; // the calls the kills reached
    for (int killAt = 1;; ++killAt) {
        SCOPED_TRACE("killed before rename " + std::to_string(killAt));
        PutHomeBack();
        int calls = 0;
        const testsupport::TracedRun traced = TracedInstall(install, [&](const DiskCall &call) {
            const bool kill = c.killedBefore(call) && ++calls == killAt;
            if (kill)
                killedBefore.push_back(call.path);
            return Decision{kill ? Decision::Kill : Decision::Go};
        });
        ASSERT_EQ(traced.problem, "");
        ASSERT_EQ(traced.killed, killedBefore.size() == static_cast<size_t>(killAt));
        if (!traced.killed) {
            ASSERT_EQ(calls, killAt - 1);
        }
        // What the next start and the uninstaller do first, then the uninstall.
        (void)Installations(paths).TakeBackUnfinishedRuns();
        const bool installed = Installed(install);
        const uninstall::Result result = uninstall::Uninstall(install, paths);
        EXPECT_EQ(result.outcome, installed ? uninstall::Result::Outcome::Removed : uninstall::Result::Outcome::NoRecord);
        EXPECT_THAT(result.kept, ::testing::IsEmpty()) << "no folder holds a file of the user's";
        CheckTheSettingsAreGone();
        EXPECT_EQ(Snapshot(), before);
        if (!traced.killed || HasFailure())
            break;
    }
    EXPECT_THAT(killedBefore, ::testing::Contains(::testing::HasSubstr(c.reached)));
}

INSTANTIATE_TEST_SUITE_P(Machine, InstallKilledAtARename,
                         ::testing::Values(InstallKillCase{"first installation, at each rename", false, IsRename,
                                                           ".install.log.tmp."},
                                           InstallKillCase{"reinstall of a patched game, at each rename of an extracted file", true,
                                                           [](const DiskCall &call) {
                                                               return IsRename(call) &&
                                                                      fs::path(call.path).filename().string().starts_with(
                                                                          ".unrar-");
                                                           },
                                                           ".unrar-"}),
                         [](const ::testing::TestParamInfo<InstallKillCase> &info) { return TestName(info.param.what); });

// ---------------------------------------------------------------------------------------------
// A take-back that cannot remove the run's files (every removal fails, as on a disk gone read-only
// for a moment): the record keeps them, and what comes next removes them. A killed run's, taken
// back when the next installation into the folder starts: that installation owns them from then
// on, and its uninstall removes them. A failed run's own roll-back: the next uninstall takes them.

struct TakeBackCase {
    const char *what;
    bool killed; // else the run fails on a damaged package and rolls itself back
};

class TakeBackThatFails : public Faults, public ::testing::WithParamInterface<TakeBackCase> {};

TEST_P(TakeBackThatFails, KeepsWhatItCouldNotRemoveForWhatComesNext)
{
    const TakeBackCase &c = GetParam();
    const auto before = Snapshot();
    if (c.killed) {
        // Killed at the fifth progress report: files of the core package are there.
        ASSERT_TRUE(InstallElsewhere(install, 5).killed);
    } else {
        ASSERT_TRUE(rar4::WriteArchive((disk / "extra.rar").string(),
                                       {{"Data/extra.dat", "extra"}, {"bad.txt", "bad", rar4::Entry::File, true}}));
    }
    std::vector<fs::path> made;
    if (c.killed) {
        for (const auto &item : fs::recursive_directory_iterator(install / "Data")) {
            if (item.is_regular_file())
                made.push_back(item.path());
        }
        ASSERT_FALSE(made.empty());
    }
    int failed = 0;
    bool takenBack = false; // the killed run's take-back writes the record once it has removed what it could
    const testsupport::TracedRun traced = TracedInstall(
        install,
        [&](const DiskCall &call) {
            // The record's own file is written (or removed) once the take-back removed what it could.
            const bool record = call.path.find(".record") != std::string::npos;
            takenBack = takenBack || (c.killed && record);
            const bool removal = call.number == SYS_unlink || call.number == SYS_unlinkat || call.number == SYS_rmdir;
            if (takenBack || record || !removal)
                return Decision{};
            ++failed;
            return Decision{Decision::Fail, EROFS};
        },
        c.killed ? "" : "PATH_SOURCE1\tcd1:extra.rar 1\n");
    ASSERT_EQ(traced.problem, "");
    ASSERT_EQ(traced.exitCode, c.killed ? 10 : 1) << "complete with no error box, or failed with one: "
                                                  << ReadAll(run / "errors.txt");
    fs::remove(run / "errors.txt");
    ASSERT_GT(failed, 0) << "the take-back tried to remove the run's files";
    if (!c.killed) {
        made = {install / "Data/Sub0/f0.dat", install / "Data/extra.dat"};
    }
    for (const fs::path &file : made)
        ASSERT_TRUE(fs::exists(file)) << file;

    EXPECT_EQ(RunUninstall(install), c.killed ? 0 : 1) << TakeStderr();
    for (const fs::path &file : made)
        EXPECT_FALSE(fs::exists(file)) << file;
    CheckTheSettingsAreGone();
    EXPECT_EQ(Snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(Machine, TakeBackThatFails,
                         ::testing::Values(TakeBackCase{"a killed run's, at the next installation", true},
                                           TakeBackCase{"a failed run's own roll-back", false}),
                         [](const ::testing::TestParamInfo<TakeBackCase> &info) { return TestName(info.param.what); });

// ---------------------------------------------------------------------------------------------
// An installation of the build before, whose record and log carry no mark, and a reinstall that
// stops at the log's writes: the write of the mark it gives the record fails as on a full disk, or
// the run is killed just before it, right after it, or right after the finishing wrote the log
// anew. The game is still the record's, its log as the build before left it after the next start,
// and the next uninstall takes it whole, with no temporary file left.

struct EarlierRecordCase {
    const char *what;
    Decision::Kind stop;
    int afterWrites = 0; // stopped at the first call after this many writes of the log
};

// A write of the log: a new file renamed onto its name, or bytes put into it.
bool WritesTheLog(const DiskCall &call)
{
    const std::string name = fs::path(call.path).filename().string();
    return (IsRename(call) && name.starts_with(".install.log.tmp.")) ||
           ((call.number == SYS_write || call.number == SYS_pwrite64) && name == "install.log");
}

class ReinstallOverTheBuildBefore : public Faults, public ::testing::WithParamInterface<EarlierRecordCase> {};

TEST_P(ReinstallOverTheBuildBefore, StoppedBeforeTheLogCarriesTheMarkLeavesTheGameTheRecords)
{
    const EarlierRecordCase &c = GetParam();
    const auto before = Snapshot();
    ASSERT_TRUE(InstallElsewhere(install).complete);
    AsTheBuildBeforeLeftIt(install);
    const std::string log = ReadAll(install / "install.log");
    // The reinstall's disk has a package more: its log lists more than the build before's.
    ASSERT_TRUE(rar4::WriteArchive((disk / "extra.rar").string(), {{"Data/extra.dat", "extra"}}));
    bool stopped = false;
    int writes = 0;
    const testsupport::TracedRun traced = TracedInstall(install, [&](const DiskCall &call) {
        if (stopped)
            return Decision{};
        if (c.afterWrites > 0) {
            stopped = writes == c.afterWrites;
            writes += WritesTheLog(call) ? 1 : 0;
            return Decision{stopped ? c.stop : Decision::Go};
        }
        // The log's write: a new file at its name, or bytes put into it.
        const std::string name = fs::path(call.path).filename().string();
        if (name != "install.log" && !name.starts_with(".install.log.tmp."))
            return Decision{};
        stopped = true;
        return Decision{c.stop, ENOSPC};
    }, "PATH_SOURCE1\tcd1:extra.rar 5\n");
    ASSERT_EQ(traced.problem, "");
    ASSERT_TRUE(stopped);
    if (c.stop == Decision::Kill) {
        EXPECT_TRUE(traced.killed);
    } else {
        EXPECT_EQ(traced.exitCode, 1) << "not complete, one error box: " << ReadAll(run / "errors.txt");
        fs::remove(run / "errors.txt");
    }

    if (c.stop == Decision::Kill) {
        EXPECT_EQ(NextStart(), 1) << "no disk to go on with";
        EXPECT_EQ(ReadAll(install / "install.log"), log) << "as the build before left it";
    }
    EXPECT_EQ(RunUninstall(install), 0) << TakeStderr();
    CheckTheSettingsAreGone();
    EXPECT_EQ(Snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(Machine, ReinstallOverTheBuildBefore,
                         ::testing::Values(EarlierRecordCase{"the logs write fails", Decision::Fail},
                                           EarlierRecordCase{"killed before the logs write", Decision::Kill},
                                           EarlierRecordCase{"killed once the log has the mark", Decision::Kill, 1},
                                           EarlierRecordCase{"killed once the finishing wrote the log", Decision::Kill, 2}),
                         [](const ::testing::TestParamInfo<EarlierRecordCase> &info) {
                             return TestName(info.param.what);
                         });

// ---------------------------------------------------------------------------------------------
// A game moved to another folder and installed again there, the run killed at each of its calls
// (but the writes of the game's data files, which are all alike), the takeover of the moved
// installation's record among them: after the next start the game is one installation, at the old
// record's place or at the new one's, and `uninstall` at the new path takes the whole game and
// every setting that names it, while the old path has no record left.

TEST_F(Faults, AMovedGamesRunKilledAtAnyCallLeavesOneInstallationThatGoesWhole)
{
    const auto before = Snapshot();
    ASSERT_TRUE(InstallElsewhere(install).complete);
    const fs::path moved = home / "Games/Moved";
    fs::rename(install, moved);
    KeepHome();
    const std::string data = (moved / "Data").string() + "/";
    std::vector<std::string> killedBefore;
    for (int killAt = 1;; ++killAt) {
        SCOPED_TRACE("killed before call " + std::to_string(killAt));
        PutHomeBack();
        int calls = 0;
        const testsupport::TracedRun traced = TracedInstall(
            moved, [&](const DiskCall &call) { return KillBefore(call, killAt, data, calls, killedBefore); });
        ASSERT_EQ(traced.problem, "");
        ASSERT_EQ(traced.killed, killedBefore.size() == static_cast<size_t>(killAt));
        if (!traced.killed) {
            ASSERT_EQ(traced.exitCode, 10) << "the whole run, without a kill, completes";
        }
        // What the next start does first.
        (void)Installations(paths).TakeBackUnfinishedRuns();
        EXPECT_EQ(uninstall::Uninstall(moved, paths).outcome, uninstall::Result::Outcome::Removed);
        EXPECT_FALSE(fs::exists(moved));
        CheckTheSettingsAreGone();
        EXPECT_EQ(uninstall::Uninstall(install, paths).outcome, uninstall::Result::Outcome::NoRecord);
        EXPECT_EQ(Snapshot(), before);
        if (!traced.killed || HasFailure())
            break;
    }
    // The kills reached the record's takeover and the old record's end.
    EXPECT_THAT(killedBefore, ::testing::Contains(RecordFile(registryFolder, install.string()).string()));
}

// ---------------------------------------------------------------------------------------------
// A call of the finishing step that fails as on a full disk: one box says what failed, and the
// run is taken back whole.

struct FailedCallCase {
    const char *what;
    std::function<bool(const DiskCall &)> fails;
    const char *said; // in the one box
};

class FailedCall : public Faults, public ::testing::WithParamInterface<FailedCallCase> {};

TEST_P(FailedCall, IsSaidOnceAndTheRunTakenBack)
{
    const FailedCallCase &c = GetParam();
    const auto before = Snapshot();
    bool failed = false;
    const testsupport::TracedRun traced = TracedInstall(install, [&c, &failed](const DiskCall &call) {
        if (failed || !c.fails(call))
            return Decision{};
        failed = true;
        return Decision{Decision::Fail, ENOSPC};
    });
    ASSERT_EQ(traced.problem, "");
    EXPECT_EQ(traced.exitCode, 1) << "not complete, one error box: " << ReadAll(run / "errors.txt");
    EXPECT_THAT(ReadAll(run / "errors.txt"), ::testing::HasSubstr(c.said));
    fs::remove(run / "errors.txt");
    EXPECT_EQ(NextStart(), 1);
    CheckTheSettingsAreGone();
    EXPECT_EQ(Snapshot(), before);
}

bool Creates(const DiskCall &call, const char *name)
{
    return (call.number == SYS_openat || call.number == SYS_open) && fs::path(call.path).filename().string().starts_with(name);
}

INSTANTIATE_TEST_SUITE_P(
    Machine, FailedCall,
    ::testing::Values(
        FailedCallCase{"the first write of the offers' state",
                       [](const DiskCall &call) { return Creates(call, ".addinstf.bin.tmp."); }, "addinstf.bin"},
        FailedCallCase{"the record's line for the log",
                       [](const DiskCall &call) {
                           return call.path.ends_with(".record") && call.data.starts_with("made install.log");
                       },
                       "record of the installation cannot be kept"},
        FailedCallCase{"the log", [](const DiskCall &call) { return Creates(call, ".install.log.tmp."); },
                       "install.log"}),
    [](const ::testing::TestParamInfo<FailedCallCase> &info) { return TestName(info.param.what); });

// ---------------------------------------------------------------------------------------------
// A file system without unnamed files (O_TMPFILE fails, as on FAT, exFAT or a network share): the
// new log is written another way, and the uninstall finds another way whether the settings can be
// written; a folder that cannot be written is found all the same, before anything goes.

Decision RefuseUnnamedFiles(const DiskCall &call)
{
    return testsupport::MakesUnnamedFile(call) ? Decision{Decision::Fail, EOPNOTSUPP} : Decision{};
}

TEST_F(Faults, WithoutUnnamedFilesTheGameIsInstalledAndGoesWhole)
{
    const auto before = Snapshot();
    int refused = 0;
    const auto refuse = [&refused](const DiskCall &call) {
        const Decision decision = RefuseUnnamedFiles(call);
        refused += decision.kind == Decision::Fail ? 1 : 0;
        return decision;
    };
    const testsupport::TracedRun installed = TracedInstall(install, refuse);
    ASSERT_EQ(installed.problem, "");
    ASSERT_EQ(installed.exitCode, 10) << "complete, no error box: " << ReadAll(run / "errors.txt");
    fs::remove(run / "errors.txt");
    EXPECT_GT(refused, 0) << "the installation tried an unnamed file";
    refused = 0;
    const testsupport::TracedRun removed = testsupport::TraceCalls(
        [this] { return static_cast<int>(uninstall::Uninstall(install, paths).outcome); }, refuse);
    ASSERT_EQ(removed.problem, "");
    EXPECT_EQ(removed.exitCode, static_cast<int>(uninstall::Result::Outcome::Removed));
    EXPECT_GT(refused, 0) << "the uninstall tried an unnamed file";
    CheckTheSettingsAreGone();
    EXPECT_EQ(Snapshot(), before);
}

class WithoutUnnamedFiles : public Faults, public ::testing::WithParamInterface<const char *> {};

TEST_P(WithoutUnnamedFiles, AHiveLinkedIntoAReadOnlyFolderStopsTheUninstallBeforeAnythingGoes)
{
    ASSERT_TRUE(InstallElsewhere(install).complete);
    const fs::path dotfiles = LinkHiveIntoDotfiles(GetParam());
    const auto installed = Snapshot();
    readOnly = {dotfiles};
    const int outcome = InPrivateMounts([this] {
        const testsupport::TracedRun traced = testsupport::TraceCalls(
            [this] {
                const uninstall::Result result = uninstall::Uninstall(install, paths);
                std::string unwritable;
                for (const UnreadFile &file : result.unwritable)
                    unwritable += file.path + "\n";
                std::ofstream(run / "unwritable.txt") << unwritable;
                return static_cast<int>(result.outcome);
            },
            RefuseUnnamedFiles);
        return traced.problem.empty() ? traced.exitCode : 100;
    });
    if (outcome == kNoPrivateMounts)
        GTEST_SKIP() << "no folder can be mounted read-only here";
    EXPECT_EQ(outcome, static_cast<int>(uninstall::Result::Outcome::Incomplete));
    EXPECT_EQ(ReadAll(run / "unwritable.txt"), dotfiles.string() + "\n");
    fs::remove(run / "unwritable.txt");
    EXPECT_EQ(Snapshot(), installed);
}

INSTANTIATE_TEST_SUITE_P(Machine, WithoutUnnamedFiles,
                         ::testing::Values("HKEY_CURRENT_USER.reg", "HKEY_LOCAL_MACHINE.reg"),
                         [](const ::testing::TestParamInfo<const char *> &info) { return TestName(info.param); });

// A lock file that cannot be made (a folder of the user's at its name): the installer's copy and
// the uninstaller say so and end with an error, at once.
TEST_F(Machine, ALockFileThatCannotBeMadeIsSaid)
{
    ASSERT_TRUE(InstallElsewhere(install).complete);
    const fs::path lockFile = registryFolder / InstanceLock::kName;
    fs::create_directories(lockFile);
    EXPECT_EQ(NextStart(), 1);
    EXPECT_THAT(TakeStderr(), ::testing::HasSubstr("cannot make the lock file"));
    EXPECT_EQ(RunUninstall(install), 1);
    const std::string said = TakeStderr();
    EXPECT_THAT(said, ::testing::HasSubstr(lockFile.string()));
    EXPECT_THAT(said, ::testing::Not(::testing::HasSubstr("is running")));
    EXPECT_TRUE(fs::exists(install / "install.log"));
}

} // namespace
} // namespace installer
