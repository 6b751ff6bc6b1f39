// The user's own "install.log" in the folder chosen: another program's, a hard link to a backup's
// snapshot, a read-only file. The run changes it only by a new file renamed over it, so the
// backup's name keeps its bytes whatever happens; its mode stops nothing where the folder is
// writable; and until the run is finished its bytes are the user's: a run rolled back, killed, or
// killed at any of its calls leaves it byte for byte, with nothing beside it.
#include "installer/testsupport/machine.h"
#include "rar4writer.h"
#include "setup/installations.h"
#include "setup/record.h"
#include "testsupport/tracedcalls.h"
#include "uninstall/uninstall.h"

#include <gmock/gmock.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

namespace installer {
namespace {

namespace fs = std::filesystem;
using namespace test;
using testsupport::Decision;
using testsupport::DiskCall;

const std::string kNotes = "saves/slot1.sav\r\nmy notes\r\n";

// ---------------------------------------------------------------------------------------------
// A log that is a hard link to a backup's snapshot (`cp -al`): the snapshot's name keeps its bytes
// while the run goes, after a roll-back, a kill and the next start, the installation and its
// uninstall.

enum class LinkedRun { RolledBack, Killed, InstalledAndUninstalled };

struct LinkedCase {
    const char *what;
    LinkedRun run;
};

class HardLinkedLog : public Machine, public ::testing::WithParamInterface<LinkedCase> {};

TEST_P(HardLinkedLog, KeepsTheOtherNamesBytes)
{
    const LinkedCase &c = GetParam();
    const fs::path log = install / "install.log";
    const fs::path backup = home / "backup/Tesselund/install.log";
    WriteFile(log, kNotes);
    fs::create_directories(backup.parent_path());
    fs::create_hard_link(log, backup);
    auto before = Snapshot();
    switch (c.run) {
    case LinkedRun::RolledBack: {
        // A second disk that never comes: its prompt's no takes the run back, while the game's
        // files of the first disk are there.
        ASSERT_TRUE(rar4::WriteArchive((disk / "music.rar").string(), {{"Music/theme.ogg", "la"}}));
        Make("PATH_SOURCE1\tcd2:music.rar 2\n");
        bool asked = false;
        runner.onBox = [&](const ScriptedRunner::Call &) {
            asked = true;
            EXPECT_EQ(ReadAll(backup), kNotes) << "while the run goes";
            EXPECT_TRUE(fs::exists(install / "Data/Sub0/f0.dat"));
        };
        EXPECT_FALSE(Install());
        EXPECT_TRUE(asked);
        break;
    }
    case LinkedRun::Killed:
        ASSERT_TRUE(InstallElsewhere(install, 5).killed);
        EXPECT_EQ(ReadAll(backup), kNotes) << "after the kill";
        EXPECT_EQ(NextStart(), 1) << "no disk to go on with";
        break;
    case LinkedRun::InstalledAndUninstalled:
        ASSERT_TRUE(InstallElsewhere(install).complete);
        EXPECT_EQ(ReadAll(backup), kNotes) << "after the installation";
        EXPECT_EQ(RunUninstall(install), 0) << TakeStderr();
        // The log in the game's folder was the installation's once it finished.
        before.erase("Games/Tesselund/install.log");
        break;
    }
    EXPECT_EQ(ReadAll(backup), kNotes);
    EXPECT_EQ(Snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(Machine, HardLinkedLog,
                         ::testing::Values(LinkedCase{"rolled back", LinkedRun::RolledBack},
                                           LinkedCase{"killed then the next start", LinkedRun::Killed},
                                           LinkedCase{"installed and uninstalled", LinkedRun::InstalledAndUninstalled}),
                         [](const ::testing::TestParamInfo<LinkedCase> &info) { return TestName(info.param.what); });

// ---------------------------------------------------------------------------------------------
// A read-only log (mode 0444): a user's in a folder of their own, or the game's own at a reinstall.
// Its mode stops nothing: the folder is writable, and the log changes by a new file renamed over it.
// Run by a user who is not root: root writes a read-only file all the same.

struct ReadOnlyCase {
    const char *what;
    bool reinstall;
};

class ReadOnlyLog : public Machine, public ::testing::WithParamInterface<ReadOnlyCase> {};

TEST_P(ReadOnlyLog, StopsNothing)
{
    const ReadOnlyCase &c = GetParam();
    const fs::path log = install / "install.log";
    auto before = Snapshot();
    if (c.reinstall) {
        ASSERT_TRUE(InstallElsewhere(install).complete);
    } else {
        WriteFile(log, kNotes);
        before = Snapshot();
    }
    ASSERT_EQ(::chmod(log.c_str(), 0444), 0);
    constexpr uid_t kNobody = 65534;
    const bool asRoot = ::geteuid() == 0;
    if (asRoot) {
        ASSERT_EQ(::lchown(root.Path().c_str(), kNobody, kNobody), 0);
        for (const auto &item : fs::recursive_directory_iterator(root.Path()))
            ASSERT_EQ(::lchown(item.path().c_str(), kNobody, kNobody), 0);
    }
    const pid_t child = ::fork();
    if (child == 0) {
        if (asRoot && (::setresgid(kNobody, kNobody, kNobody) != 0 || ::setresuid(kNobody, kNobody, kNobody) != 0))
            ::_exit(9);
        Make();
        const bool complete = Install();
        std::ofstream(run / "errors.txt") << ::testing::PrintToString(host.errors);
        ::_exit(complete ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "installed, no error box: " << ReadAll(run / "errors.txt");
    fs::remove(run / "errors.txt");
    EXPECT_EQ(RunUninstall(install), 0) << TakeStderr();
    if (!c.reinstall)
        before.erase("Games/Tesselund/install.log");
    EXPECT_EQ(Snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(Machine, ReadOnlyLog,
                         ::testing::Values(ReadOnlyCase{"a users log in a folder of their own", false},
                                           ReadOnlyCase{"the games own log at a reinstall", true}),
                         [](const ::testing::TestParamInfo<ReadOnlyCase> &info) { return TestName(info.param.what); });

// ---------------------------------------------------------------------------------------------
// An installation killed at each of its calls that change the disk (but the writes of the game's
// data files, which are all alike), beside each kind of log the user may have in the folder, and on
// a file system without unnamed files (O_TMPFILE fails, as on FAT or a network share): after the
// next start the user's log is as it was, byte for byte, and nothing is left beside it; a run that
// got as far as its finish is the installation's, and its uninstall leaves the home as it was.

struct UsersLogCase {
    const char *what;
    std::optional<std::string> log; // none: a folder of its own, made by the run
    bool hardLinked = false;
    bool unnamedFiles = true;
    bool copiedFromAnInstallation = false; // the log of a live installation in `second`, copied
};

class KilledBesideAUsersLog : public Machine, public ::testing::WithParamInterface<UsersLogCase> {
protected:
    void SetUp() override
    {
        if (!testsupport::CanTraceCalls())
            GTEST_SKIP() << "the calls of a child cannot be watched here";
        Machine::SetUp();
    }
};

TEST_P(KilledBesideAUsersLog, LeavesItByteForByteAfterTheNextStart)
{
    const UsersLogCase &c = GetParam();
    const fs::path log = install / "install.log";
    std::optional<std::string> users = c.log;
    if (c.copiedFromAnInstallation) {
        ASSERT_TRUE(InstallElsewhere(second).complete);
        users = ReadAll(second / "install.log");
    }
    if (users) {
        WriteFile(log, *users);
        ASSERT_EQ(::chmod(log.c_str(), 0640), 0);
        if (c.hardLinked) {
            fs::create_directories(home / "backup");
            fs::create_hard_link(log, home / "backup/install.log");
        }
    }
    const auto before = Snapshot();
    const fs::path kept = fs::path(root.Path()) / "kept home";
    fs::copy(home, kept, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    const std::string data = (install / "Data").string() + "/";
    std::vector<std::string> killedBefore;
    for (int killAt = 1;; ++killAt) {
        SCOPED_TRACE("killed before call " + std::to_string(killAt));
        fs::remove_all(home);
        fs::copy(kept, home, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        if (c.hardLinked) {
            // A copy keeps no hard link.
            fs::remove(home / "backup/install.log");
            fs::create_hard_link(log, home / "backup/install.log");
        }
        int calls = 0;
        const testsupport::TracedRun traced = testsupport::TraceCalls(
            [this] {
                Make();
                return Install() ? 10 : static_cast<int>(host.errors.size());
            },
            [&](const DiskCall &call) {
                if (!c.unnamedFiles && testsupport::MakesUnnamedFile(call))
                    return Decision{Decision::Fail, EOPNOTSUPP};
                const bool kill = !call.path.starts_with(data) && ++calls == killAt;
                if (kill)
                    killedBefore.push_back(call.path);
                return Decision{kill ? Decision::Kill : Decision::Go};
            });
        ASSERT_EQ(traced.problem, "");
        ASSERT_EQ(traced.killed, killedBefore.size() == static_cast<size_t>(killAt));
        if (!traced.killed) {
            ASSERT_EQ(traced.exitCode, 10) << "the whole run, without a kill, completes";
        }
        // What the next start does first.
        (void)Installations(paths).TakeBackUnfinishedRuns();
        if (Installed(install)) {
            // Finished: the log is the installation's, and goes with the game. (The offers that
            // follow are the game's business, not the log's.)
            EXPECT_EQ(uninstall::Uninstall(install, paths).outcome, uninstall::Result::Outcome::Removed);
            auto after = before;
            after.erase("Games/Tesselund/install.log");
            EXPECT_EQ(Snapshot(), after);
            break;
        }
        if (users) {
            EXPECT_EQ(ReadAll(log), *users) << "the log after the next start";
        }
        EXPECT_EQ(Snapshot(), before) << "nothing left beside the log";
        if (!traced.killed || HasFailure())
            break;
    }
    // The kills reached the log's own writes.
    EXPECT_THAT(killedBefore, ::testing::Contains(::testing::HasSubstr("install.log")));
}

INSTANTIATE_TEST_SUITE_P(
    Machine, KilledBesideAUsersLog,
    ::testing::Values(UsersLogCase{"another programs log with carriage returns", kNotes},
                      UsersLogCase{"a log without its last line feed", std::string("my notes")},
                      UsersLogCase{"an empty log", std::string()},
                      UsersLogCase{"a log copied from another installation", std::string(), false, true, true},
                      UsersLogCase{"a hard linked log", kNotes, true},
                      UsersLogCase{"a users log without unnamed files", kNotes, false, false},
                      UsersLogCase{"no log", std::nullopt},
                      UsersLogCase{"no log without unnamed files", std::nullopt, false, false}),
    [](const ::testing::TestParamInfo<UsersLogCase> &info) { return TestName(info.param.what); });

// ---------------------------------------------------------------------------------------------
// The kept bytes of a user's log changed while the run that kept them was cut short (cut, or
// something else at their name): they are never put back, and the log stays as it is, by the next
// start and by `uninstall` alike.

enum class KeptChange { CutShort, Link, Pipe, Folder };

struct KeptChangeCase {
    const char *what;
    KeptChange change;
};

class ChangedKeptBytes : public Machine, public ::testing::WithParamInterface<KeptChangeCase> {};

TEST_P(ChangedKeptBytes, AreNeverPutBack)
{
    const KeptChangeCase &c = GetParam();
    const fs::path other = home / "Games/Other";
    const fs::path log = other / "install.log";
    WriteFile(log, kNotes);
    ASSERT_TRUE(InstallElsewhere(other, 5).killed);
    const std::string left = ReadAll(log);
    ASSERT_NE(left, kNotes) << "the run had marked it";
    const fs::path kept = KeptLogFile(RecordFile(registryFolder, other.string()));
    ASSERT_EQ(ReadAll(kept), kNotes);
    fs::remove(kept);
    switch (c.change) {
    case KeptChange::CutShort:
        WriteFile(kept, kNotes.substr(0, 10));
        break;
    case KeptChange::Link:
        fs::create_symlink(home / "mine.txt", kept);
        break;
    case KeptChange::Pipe:
        ASSERT_EQ(::mkfifo(kept.c_str(), 0600), 0);
        break;
    case KeptChange::Folder:
        fs::create_directories(kept);
        break;
    }
    EXPECT_EQ(NextStart(), 1) << "no disk to go on with";
    EXPECT_EQ(ReadAll(log), left) << "after the next start";
    (void)RunUninstall(other);
    EXPECT_THAT(TakeStderr(), ::testing::Not(::testing::HasSubstr("Tesselund is gone.")));
    EXPECT_EQ(ReadAll(log), left) << "after the uninstall";
    EXPECT_EQ(ReadAll(home / "mine.txt"), "mine");
}

INSTANTIATE_TEST_SUITE_P(Machine, ChangedKeptBytes,
                         ::testing::Values(KeptChangeCase{"cut short", KeptChange::CutShort},
                                           KeptChangeCase{"a link", KeptChange::Link},
                                           KeptChangeCase{"a named pipe", KeptChange::Pipe},
                                           KeptChangeCase{"a folder", KeptChange::Folder}),
                         [](const ::testing::TestParamInfo<KeptChangeCase> &info) { return TestName(info.param.what); });

} // namespace
} // namespace installer
