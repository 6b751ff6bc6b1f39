// The installer's setup and the real programs on a scratch home: `uninstall`, and the start of
// `installer` that takes back what a killed run left. Whatever a package, a hand-edited log or a
// planted record holds, and whatever sequence of installs, reinstalls, second installations, kills
// and uninstalls runs, the last uninstall leaves the home as it was, with the user's own files.
#include "installer/testsupport/machine.h"
#include "rar4writer.h"
#include "report.h"
#include "setup/installkeys.h"
#include "setup/notices.h"
#include "setup/record.h"
#include "setup/startup.h"
#include "testsupport/filesizelimit.h"
#include "testsupport/scopedenv.h"
#include "uninstall/uninstall.h"

#include <gmock/gmock.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace installer {
namespace {

namespace fs = std::filesystem;
using namespace test;

struct Step {
    enum Kind { Install, Start, Uninstall } kind;
    char folder = 'A';
    bool killed = false; // at each of its steps in turn
};

struct SequenceCase {
    const char *what;
    std::vector<Step> steps;
};

class Sequence : public Machine, public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(Sequence, TheLastUninstallLeavesTheHomeAsItWas)
{
    const SequenceCase &c = GetParam();
    const auto before = Snapshot();
    for (int killAt = 1;; ++killAt) {
        bool killedStepRanToItsEnd = true;
        std::string done;
        for (const Step &step : c.steps) {
            const fs::path &folder = step.folder == 'A' ? install : second;
            done += std::string(done.empty() ? "" : ", ") +
                    (step.kind == Step::Install ? "install " : step.kind == Step::Start ? "start" : "uninstall ") +
                    (step.kind == Step::Start ? "" : std::string(1, step.folder)) +
                    (step.killed ? " killed at " + std::to_string(killAt) : "");
            switch (step.kind) {
            case Step::Install: {
                const Ran ran = InstallElsewhere(folder, step.killed ? killAt : 0);
                if (step.killed)
                    killedStepRanToItsEnd = !ran.killed;
                else
                    EXPECT_TRUE(ran.complete) << done;
                break;
            }
            case Step::Start:
                EXPECT_EQ(NextStart(), 1) << done << ": no disk to go on with";
                break;
            case Step::Uninstall: {
                const bool installed = Installed(folder);
                EXPECT_EQ(RunUninstall(folder), installed ? 0 : 1) << done;
                break;
            }
            }
            CheckTheInstallations(done);
        }
        EXPECT_EQ(Snapshot(), before) << done;
        CheckTheSettingsAreGone();
        if (killedStepRanToItsEnd || HasFailure())
            break;
        ASSERT_LT(killAt, 100) << "the run never ends";
    }
}

constexpr Step I(char folder) { return {Step::Install, folder}; }
constexpr Step Killed(char folder) { return {Step::Install, folder, true}; }
constexpr Step U(char folder) { return {Step::Uninstall, folder}; }
constexpr Step S{Step::Start};

INSTANTIATE_TEST_SUITE_P(
    Machine, Sequence,
    ::testing::Values(SequenceCase{"install and uninstall", {I('A'), U('A')}},
                      SequenceCase{"reinstall into the same folder", {I('A'), I('A'), U('A')}},
                      SequenceCase{"second folder, the first goes first", {I('A'), I('B'), U('A'), U('B')}},
                      SequenceCase{"second folder, the second goes first", {I('A'), I('B'), U('B'), U('A')}},
                      SequenceCase{"reinstall after the second went", {I('A'), I('B'), U('B'), I('A'), U('A')}},
                      SequenceCase{"first install killed, next start", {Killed('A'), S, U('A')}},
                      SequenceCase{"first install killed, uninstall", {Killed('A'), U('A')}},
                      SequenceCase{"reinstall killed, uninstall", {I('A'), Killed('A'), U('A')}},
                      SequenceCase{"second folder killed, next start", {I('A'), Killed('B'), S, U('B'), U('A')}},
                      SequenceCase{"reinstall killed beside a second folder", {I('A'), I('B'), Killed('A'), U('A'), U('B')}}),
    [](const ::testing::TestParamInfo<SequenceCase> &info) { return TestName(info.param.what); });

// The uninstaller's start takes back a run killed half way, in the folder given or in another: it
// says what that removed, and never that nothing was removed.
struct TakenBackCase {
    const char *what;
    bool killedHere; // else in the second folder, beside this one installed
};

class TakenBackFirst : public Machine, public ::testing::WithParamInterface<TakenBackCase> {};

TEST_P(TakenBackFirst, IsSaid)
{
    const TakenBackCase &c = GetParam();
    if (!c.killedHere) {
        ASSERT_TRUE(InstallElsewhere(install).complete);
    }
    const fs::path killed = c.killedHere ? install : second;
    // Killed at the fifth progress report: files of the core package are there.
    ASSERT_TRUE(InstallElsewhere(killed, 5).killed);
    std::vector<std::string> made;
    for (const auto &item : fs::recursive_directory_iterator(killed)) {
        if (item.is_regular_file())
            made.push_back(item.path().string());
    }
    ASSERT_FALSE(made.empty());

    EXPECT_EQ(RunUninstall(install), c.killedHere ? 1 : 0);
    const std::string said = TakeStderr();
    EXPECT_THAT(said, ::testing::Not(::testing::HasSubstr("nothing was removed")));
    EXPECT_THAT(said, ::testing::HasSubstr("never finished was taken back first"));
    for (const std::string &file : made) {
        EXPECT_FALSE(fs::exists(file));
        EXPECT_THAT(said, ::testing::HasSubstr("removed first, of an installation that never finished: " + file + "\n"));
    }
}

INSTANTIATE_TEST_SUITE_P(Machine, TakenBackFirst,
                         ::testing::Values(TakenBackCase{"in the folder given", true},
                                           TakenBackCase{"in another folder", false}),
                         [](const ::testing::TestParamInfo<TakenBackCase> &info) { return TestName(info.param.what); });

// A record is outside input as the log is: planted or edited in the settings folder, it makes
// nothing go that the installation did not make, in its folder or its shortcuts' folders.
struct RecordCase {
    const char *what;
    // The record's text, given the machine; `plantAt` the file it is written to (else the record
    // of its folder).
    std::function<void(Machine &)> plant;
    bool uninstallFirst; // else the installer's next start acts first
};

class HostileRecord : public Machine, public ::testing::WithParamInterface<RecordCase> {};

std::string Made(const std::vector<std::string> &entries)
{
    std::string text;
    for (const std::string &entry : entries)
        text += "made " + entry + "\n";
    return text;
}

// What no record may take: the user's files, their folders, the home, the root, another
// installation's file, a file behind a link.
std::vector<std::string> Victims(const Machine &m)
{
    return {(m.home / "victim.txt").string(),
            (m.home / "Documents").string() + "/",
            (m.second / "Data/Sub0/f0.dat").string(),
            (m.home / "lnk/victim.txt").string(),
            (m.home / "Desktop/mine.txt").string(),
            (m.home / "Desktop").string() + "/",
            m.paths.menuFolder.string() + "/",
            m.home.string() + "/",
            "/",
            "../../victim.txt",
            "mysaves/victim.txt"};
}

TEST_P(HostileRecord, TakesNothingTheInstallationDidNotMake)
{
    const RecordCase &c = GetParam();
    const auto before = Snapshot();
    ASSERT_TRUE(InstallElsewhere(install).complete);
    ASSERT_TRUE(InstallElsewhere(second).complete);
    // The user's link inside the game's folder, made after the installation.
    fs::create_directory_symlink(home / "target", install / "mysaves");
    c.plant(*this);
    if (c.uninstallFirst)
        EXPECT_EQ(RunUninstall(install), 0);
    else
        EXPECT_EQ(NextStart(), 1);
    EXPECT_TRUE(fs::exists(home / "victim.txt"));
    EXPECT_TRUE(fs::exists(second / "Data/Sub0/f0.dat"));
    EXPECT_TRUE(fs::exists(home / "Documents"));
    for (const fs::path &file : ShortcutFiles())
        EXPECT_EQ(ReadAll(file).find("/bin/sh"), std::string::npos) << file;
    // The user's link kept the game's folder; the rest goes with the installations.
    fs::remove(install / "mysaves");
    RunUninstall(install);
    RunUninstall(second);
    fs::remove(install);
    fs::remove(install.parent_path());
    // What was planted and never acted on is the test's to take away.
    for (const auto &item : fs::directory_iterator(registryFolder)) {
        if (item.path().filename().string().starts_with("Tesselund-"))
            fs::remove(item.path());
    }
    fs::remove(home / "Elsewhere");
    EXPECT_EQ(Snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Machine, HostileRecord,
    ::testing::Values(
        RecordCase{"unfinished record of another folder",
                   [](Machine &m) {
                       WriteFile(RecordFile(m.registryFolder, (m.home / "Elsewhere").string()),
                                 "folder " + (m.home / "Elsewhere").string() + "\nrun\n" + Made(Victims(m)));
                   },
                   false},
        RecordCase{"unfinished record of a folder below the documents",
                   [](Machine &m) {
                       const std::string folder = (m.home / "Documents/Tesselund").string();
                       WriteFile(RecordFile(m.registryFolder, folder),
                                 "folder " + folder + "\nrun\nmade " + (m.home / "Documents").string() + "/\nmade " +
                                     folder + "/\n");
                   },
                   false},
        RecordCase{"unfinished run after the installation's own",
                   [](Machine &m) {
                       const fs::path file = RecordFile(m.registryFolder, m.install.string());
                       std::ofstream(file, std::ios::app) << "run\n" << Made(Victims(m));
                   },
                   false},
        RecordCase{"finished run edited",
                   [](Machine &m) {
                       const fs::path file = RecordFile(m.registryFolder, m.install.string());
                       std::ofstream(file, std::ios::app) << "run\n" << Made(Victims(m)) << "finished\n";
                   },
                   true},
        RecordCase{"another installation's shortcut made to start a program elsewhere",
                   [](Machine &m) {
                       const fs::path file = RecordFile(m.registryFolder, m.second.string());
                       std::ofstream(file, std::ios::app)
                           << "run\nshortcut " << (m.home / "Desktop/Tesselund.desktop").string()
                           << "\t/bin/sh\tTesselund\nfinished\n";
                   },
                   true},
        RecordCase{"record that is a link",
                   [](Machine &m) {
                       const fs::path file = RecordFile(m.registryFolder, (m.home / "Elsewhere").string());
                       WriteFile(m.home / "Elsewhere", "folder " + (m.home / "Elsewhere").string() + "\nrun\n" +
                                                           Made(Victims(m)));
                       fs::create_symlink(m.home / "Elsewhere", file);
                   },
                   false},
        RecordCase{"record that is a pipe",
                   [](Machine &m) {
                       ASSERT_EQ(::mkfifo(RecordFile(m.registryFolder, (m.home / "Elsewhere").string()).c_str(), 0600), 0);
                   },
                   false}),
    [](const ::testing::TestParamInfo<RecordCase> &info) { return TestName(info.param.what); });

// The record's folder is not there: moved without a link, on its disk or to another one (which
// copies it), or on a disk that is not connected (a link to it that leads nowhere, or the empty
// folder it is mounted at). Nothing is said removed and nothing goes without the user's word, and
// whatever the answer, the game goes whole once it is uninstalled where it is: from its new place,
// or from its folder once the disk is connected again.
struct MissingCase {
    const char *what;
    enum Where { MovedOnItsDisk, MovedToAnotherDisk, LinkToADiskNotConnected, MountPointOfADiskNotConnected } where;
    bool answeredYes; // else no (a box that cannot be shown answers no)
};

class MissingFolder : public Machine, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingFolder, IsAskedAboutAndTheGameGoesWholeWhereItIs)
{
    const MissingCase &c = GetParam();
    const auto before = Snapshot();
    ASSERT_TRUE(InstallElsewhere(install).complete);
    const fs::path data = fs::path(root.Path()) / "data";
    const fs::path connected = fs::path(root.Path()) / "not connected";
    fs::create_directories(data);
    // Where the game's files are while its folder is not there.
    fs::path game = data / "Games/Tesselund";
    switch (c.where) {
    case MissingCase::MovedOnItsDisk:
        fs::rename(install.parent_path(), data / "Games");
        break;
    case MissingCase::MovedToAnotherDisk:
        fs::copy(install.parent_path(), data / "Games", fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        fs::remove_all(install.parent_path());
        break;
    case MissingCase::LinkToADiskNotConnected:
        fs::rename(install.parent_path(), data / "Games");
        fs::create_directory_symlink(connected / "Games", install.parent_path());
        break;
    case MissingCase::MountPointOfADiskNotConnected:
        game = data / "Tesselund";
        fs::rename(install, game);
        fs::create_directory(install);
        break;
    }
    const auto there = SnapshotOf(data);
    const auto untouched = Snapshot();
    const fs::path record = RecordFile(registryFolder, install.string());

    EXPECT_EQ(RunProgram(disk / "uninstall", {install.string()}), 1);
    const std::string said = TakeStderr();
    // What is there is said: the empty folder a disk is mounted at is a folder without the game.
    EXPECT_THAT(said, ::testing::HasSubstr(c.where == MissingCase::MountPointOfADiskNotConnected
                                               ? "The folder of Tesselund is there, but the game is not in it"
                                               : "The folder of Tesselund is not there."));
    EXPECT_THAT(said, ::testing::HasSubstr("moved or deleted, or it is on a disk that is not connected:\n" +
                                           install.string() + "\n"));
    EXPECT_THAT(said, ::testing::HasSubstr("Remove the game's menu entries, shortcuts and settings anyway?"));
    EXPECT_THAT(said, ::testing::Not(::testing::HasSubstr("removed from your computer")));
    EXPECT_EQ(Snapshot(), untouched) << "nothing without the user's word";
    EXPECT_EQ(GameValue(registry::Hive::CurrentUser, kGameKey, "InstallDir"), install.string());

    if (c.answeredYes) {
        // The uninstall the yes starts: the record stays for the game's files.
        const uninstall::Result result = uninstall::Uninstall(install, paths, {.withoutFolder = true});
        EXPECT_EQ(result.outcome, uninstall::Result::Outcome::RemovedNoFiles);
        const std::string text = uninstall::ReportText(result, install, strings);
        EXPECT_THAT(text, ::testing::HasSubstr("No files of Tesselund were found to remove"));
        EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("removed from your computer")));
        EXPECT_TRUE(ShortcutFiles().empty());
        EXPECT_TRUE(ReadRecord(record));
        CheckTheSettingsAreGone();
        EXPECT_EQ(SnapshotOf(data), there) << "the game's files are not touched";
    }

    // Uninstalled where it is, the game goes whole.
    switch (c.where) {
    case MissingCase::MovedOnItsDisk:
    case MissingCase::MovedToAnotherDisk:
        EXPECT_EQ(RunProgram(game / "uninstall"), 0);
        break;
    case MissingCase::LinkToADiskNotConnected:
        fs::rename(data, connected);
        EXPECT_EQ(RunProgram(connected / "Games/Tesselund/uninstall"), 0);
        fs::remove(install.parent_path());
        break;
    case MissingCase::MountPointOfADiskNotConnected:
        fs::remove(install);
        fs::rename(game, install);
        EXPECT_EQ(RunProgram(install / "uninstall"), 0);
        break;
    }
    EXPECT_THAT(TakeStderr(), ::testing::HasSubstr("Tesselund is gone."));
    EXPECT_FALSE(fs::exists(game));
    EXPECT_TRUE(ShortcutFiles().empty());
    EXPECT_FALSE(fs::exists(record));
    CheckTheSettingsAreGone();
    fs::remove(install.parent_path());
    EXPECT_EQ(Snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Machine, MissingFolder,
    ::testing::Values(MissingCase{"moved on its disk, answered no", MissingCase::MovedOnItsDisk, false},
                      MissingCase{"moved on its disk, answered yes", MissingCase::MovedOnItsDisk, true},
                      MissingCase{"moved to another disk, answered no", MissingCase::MovedToAnotherDisk, false},
                      MissingCase{"moved to another disk, answered yes", MissingCase::MovedToAnotherDisk, true},
                      MissingCase{"behind a link to a disk not connected, answered no",
                                  MissingCase::LinkToADiskNotConnected, false},
                      MissingCase{"behind a link to a disk not connected, answered yes",
                                  MissingCase::LinkToADiskNotConnected, true},
                      MissingCase{"at the mount point of a disk not connected, answered no",
                                  MissingCase::MountPointOfADiskNotConnected, false},
                      MissingCase{"at the mount point of a disk not connected, answered yes",
                                  MissingCase::MountPointOfADiskNotConnected, true}),
    [](const ::testing::TestParamInfo<MissingCase> &info) { return TestName(info.param.what); });

// A folder that is not the game's, whatever it holds and whatever its device and inode numbers: a
// copy of it, or a folder of the user's made after the game was deleted by hand, with files at the
// game's names and a log another program wrote. Named to `uninstall`, it removes nothing: there is
// no record of it, or, at the game's own path, the folder there is not the game's, and it says so.
struct NotTheGameCase {
    const char *what;
    // Before the installation: the folders that are file systems of their own.
    std::function<std::vector<fs::path>(const Machine &)> fileSystems;
    // After it: makes the folder and returns it.
    std::function<fs::path(Machine &)> make;
    bool atTheGamesPath = false;
};

class NotTheGame : public Machine, public ::testing::WithParamInterface<NotTheGameCase> {};

// The user's own files at the game's names, and a log of another program's.
void UsersFilesAtTheGamesNames(const fs::path &folder)
{
    for (int i = 0; i < 8; ++i)
        WriteFile(folder / ("Data/Sub" + std::to_string(i % 3) + "/f" + std::to_string(i) + ".dat"), "my map");
    WriteFile(folder / "Tesselund", "my notes");
    WriteFile(folder / "install.log", "Data/Sub0/f0.dat\nData/Sub1/f1.dat\nTesselund\n");
}

// The record's device and inode for the folder: the numbers a file system gives a deleted folder's
// successor. The build before kept them, and no mark.
void RecordTheNumbersOf(const Machine &m, const fs::path &folder, bool recordOfTheBuildBefore = false)
{
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    const fs::path file = RecordFile(m.registryFolder, m.install.string());
    std::string text;
    std::istringstream in(ReadAll(file));
    for (std::string line; std::getline(in, line);) {
        if (!line.starts_with("identity ") && !(recordOfTheBuildBefore && line.starts_with("mark ")))
            text += line + "\n";
        if (line.starts_with("folder "))
            text += "identity " + std::to_string(info.st_dev) + " " + std::to_string(info.st_ino) + "\n";
    }
    WriteFile(file, text);
}

TEST_P(NotTheGame, IsNeverUninstalled)
{
    const NotTheGameCase &c = GetParam();
    if (c.fileSystems)
        fileSystems = c.fileSystems(*this);
    // In a child that sees the file systems, as do the programs it runs.
    enum Said { AsItShould, NotInstalled, NotTheExitCode, NotWhy, SomethingChanged, NoEqualNumbers };
    const int said = InPrivateMounts([&] {
        if (!InstallElsewhere(install).complete)
            return NotInstalled;
        const fs::path folder = c.make(*this);
        if (HasFailure())
            return NotInstalled;
        if (c.fileSystems) {
            // The same inode number on another device.
            struct stat game {}, other {};
            if (::stat(install.c_str(), &game) != 0 || ::stat(folder.c_str(), &other) != 0 ||
                game.st_ino != other.st_ino || game.st_dev == other.st_dev)
                return NoEqualNumbers;
        }
        const auto before = Snapshot();
        if (RunProgram(disk / "uninstall", {folder.string()}) != 1)
            return NotTheExitCode;
        const std::string text = TakeStderr();
        if (text.find(c.atTheGamesPath ? "The folder of Tesselund is there, but the game is not in it"
                                       : "There is no record of an installation") == std::string::npos)
            return NotWhy;
        return Snapshot() == before ? AsItShould : SomethingChanged;
    });
    if (said == kNoPrivateMounts || said == NoEqualNumbers)
        GTEST_SKIP() << "no two file systems with equal inode numbers can be made here";
    EXPECT_EQ(said, AsItShould) << "1: not installed, 2: not exit code 1, 3: not the words, 4: something changed";
}

INSTANTIATE_TEST_SUITE_P(
    Machine, NotTheGame,
    ::testing::Values(
        NotTheGameCase{"a copy on the same disk", {},
                       [](Machine &m) {
                           const fs::path copy = m.home / "Games/Tesselund copy";
                           fs::copy(m.install, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
                           return copy;
                       }},
        NotTheGameCase{"a copy on another file system whose folder has the game's inode number",
                       [](const Machine &m) {
                           const std::vector<fs::path> at{m.install.parent_path(), m.home / "Copies"};
                           for (const fs::path &folder : at)
                               fs::create_directories(folder);
                           return at;
                       },
                       [](Machine &m) {
                           const fs::path copy = m.home / "Copies/Tesselund";
                           fs::create_directory(copy);
                           fs::copy(m.install, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
                           return copy;
                       }},
        NotTheGameCase{"the user's folder with the numbers of the game's deleted one", {},
                       [](Machine &m) {
                           fs::remove_all(m.install);
                           const fs::path mine = m.home / "Games/My maps";
                           UsersFilesAtTheGamesNames(mine);
                           RecordTheNumbersOf(m, mine);
                           return mine;
                       }},
        NotTheGameCase{"the user's folder with the numbers of the game's deleted one, a record of the build before",
                       {},
                       [](Machine &m) {
                           fs::remove_all(m.install);
                           const fs::path mine = m.home / "Games/My maps";
                           UsersFilesAtTheGamesNames(mine);
                           RecordTheNumbersOf(m, mine, true);
                           return mine;
                       }},
        NotTheGameCase{"a copy of a second installation, the first ones folder gone", {},
                       [](Machine &m) {
                           const fs::path second = m.home / "Other Games/Tesselund";
                           if (!m.InstallElsewhere(second).complete)
                               ADD_FAILURE() << "the second installation did not complete";
                           fs::remove_all(m.install);
                           const fs::path copy = m.home / "Games/Tesselund copy";
                           fs::copy(second, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
                           return copy;
                       }},
        NotTheGameCase{"the user's folder at the game's own path", {},
                       [](Machine &m) {
                           fs::remove_all(m.install);
                           UsersFilesAtTheGamesNames(m.install);
                           RecordTheNumbersOf(m, m.install);
                           return m.install;
                       },
                       true},
        // Its log, without a mark, names no uninstaller of the record's.
        NotTheGameCase{"the user's folder at the game's own path, a record of the build before", {},
                       [](Machine &m) {
                           fs::remove_all(m.install);
                           UsersFilesAtTheGamesNames(m.install);
                           RecordTheNumbersOf(m, m.install, true);
                           return m.install;
                       },
                       true}),
    [](const ::testing::TestParamInfo<NotTheGameCase> &info) { return TestName(info.param.what); });

// The game deleted by hand from its folder (its record stays, as a deleted game's does), installed
// again elsewhere, then moved into the first one's folder: the log's mark decides whose game the
// folder is, before the path does. Asked about at its old path first or not, it goes whole from
// its new place; the record of the game deleted by hand asks about its folder, as it ever did.
struct MovedIntoCase {
    const char *what;
    bool yesAtItsOldPathFirst;
};

class MovedIntoAnotherRecordsFolder : public Machine, public ::testing::WithParamInterface<MovedIntoCase> {};

TEST_P(MovedIntoAnotherRecordsFolder, GoesWholeByItsMark)
{
    const MovedIntoCase &c = GetParam();
    const auto before = Snapshot();
    ASSERT_TRUE(InstallElsewhere(install).complete);
    fs::remove_all(install);
    const fs::path elsewhere = fs::path(root.Path()) / "data/Tesselund2";
    ASSERT_TRUE(InstallElsewhere(elsewhere).complete);
    fs::rename(elsewhere, install);
    const fs::path record = RecordFile(registryFolder, elsewhere.string());
    if (c.yesAtItsOldPathFirst) {
        EXPECT_EQ(RunProgram(disk / "uninstall", {elsewhere.string()}), 1);
        EXPECT_THAT(TakeStderr(), ::testing::HasSubstr("The folder of Tesselund is not there."));
        EXPECT_EQ(uninstall::Uninstall(elsewhere, paths, {.withoutFolder = true}).outcome,
                  uninstall::Result::Outcome::RemovedNoFiles);
    }

    EXPECT_EQ(RunUninstall(install), 0);
    EXPECT_THAT(TakeStderr(), ::testing::HasSubstr("Tesselund is gone."));
    EXPECT_FALSE(fs::exists(install));
    EXPECT_FALSE(fs::exists(record));
    EXPECT_TRUE(ShortcutFiles().empty());
    CheckTheSettingsAreGone();

    EXPECT_EQ(RunProgram(disk / "uninstall", {install.string()}), 1);
    EXPECT_THAT(TakeStderr(), ::testing::HasSubstr("The folder of Tesselund is not there."));
    EXPECT_EQ(uninstall::Uninstall(install, paths, {.withoutFolder = true}).outcome,
              uninstall::Result::Outcome::RemovedNoFiles);
    fs::remove(RecordFile(registryFolder, install.string()));
    fs::remove(install.parent_path());
    EXPECT_EQ(Snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(Machine, MovedIntoAnotherRecordsFolder,
                         ::testing::Values(MovedIntoCase{"uninstalled there", false},
                                           MovedIntoCase{"answered yes at its old path first", true}),
                         [](const ::testing::TestParamInfo<MovedIntoCase> &info) { return TestName(info.param.what); });

// A game moved to another folder and installed again there: the folder's log carries the moved
// installation's mark, so the run is a reinstall over that installation, as one at its own path
// is. One record, at the new path; the uninstall there removes the whole game and says so in one
// message, and the old path has no record.
struct MovedCase {
    const char *what;
    bool outOfItsParent; // else beside its old folder
};

class MovedThenReinstalledThere : public Machine, public ::testing::WithParamInterface<MovedCase> {};

TEST_P(MovedThenReinstalledThere, IsOneInstallationThere)
{
    const MovedCase &c = GetParam();
    const auto before = Snapshot();
    ASSERT_TRUE(InstallElsewhere(install).complete);
    const fs::path moved = c.outOfItsParent ? home / "Other games/Moved" : home / "Games/Moved";
    fs::create_directories(moved.parent_path());
    fs::rename(install, moved);
    ASSERT_TRUE(InstallElsewhere(moved).complete);
    EXPECT_THAT(RecordFiles(), ::testing::ElementsAre(RecordFile(registryFolder, moved.string())));

    EXPECT_EQ(RunUninstall(moved), 0);
    EXPECT_EQ(TakeStderr(), "uninstall: Tesselund is gone.\n") << "one message, nothing left";
    EXPECT_FALSE(fs::exists(moved));
    EXPECT_TRUE(RecordFiles().empty());
    EXPECT_TRUE(ShortcutFiles().empty());
    CheckTheSettingsAreGone();
    EXPECT_EQ(RunProgram(disk / "uninstall", {install.string()}), 1);
    EXPECT_THAT(TakeStderr(), ::testing::HasSubstr("There is no record of an installation"));
    // The user's folders: the one moved out of, which the first run made, and the one moved into.
    if (c.outOfItsParent) {
        fs::remove(install.parent_path());
        fs::remove(moved.parent_path());
    }
    EXPECT_EQ(Snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(Machine, MovedThenReinstalledThere,
                         ::testing::Values(MovedCase{"beside its old folder", false},
                                           MovedCase{"out of its parent", true}),
                         [](const ::testing::TestParamInfo<MovedCase> &info) { return TestName(info.param.what); });

// Two records into one folder: the game deleted by hand from its folder (its record stays), another
// installation moved into that folder. An installation there is a reinstall over the game whose
// mark the folder's log carries, and the two records become one: its uninstall takes everything
// either made, and the moved one's old path has no record.
TEST_F(Machine, TwoRecordsIntoOneFolderBecomeOneAtTheNextInstallationThere)
{
    const auto before = Snapshot();
    ASSERT_TRUE(InstallElsewhere(install).complete);
    fs::remove_all(install);
    const fs::path elsewhere = fs::path(root.Path()) / "data/Tesselund2";
    ASSERT_TRUE(InstallElsewhere(elsewhere).complete);
    fs::rename(elsewhere, install);
    ASSERT_TRUE(InstallElsewhere(install).complete);
    EXPECT_THAT(RecordFiles(), ::testing::ElementsAre(RecordFile(registryFolder, install.string())));

    EXPECT_EQ(RunUninstall(install), 0);
    EXPECT_EQ(TakeStderr(), "uninstall: Tesselund is gone.\n");
    EXPECT_TRUE(RecordFiles().empty());
    EXPECT_EQ(RunProgram(disk / "uninstall", {elsewhere.string()}), 1);
    EXPECT_THAT(TakeStderr(), ::testing::HasSubstr("There is no record of an installation"));
    CheckTheSettingsAreGone();
    EXPECT_EQ(Snapshot(), before);
}

// A game moved behind a link that stands at another record's path (that record's game was deleted
// by hand): the log's mark says whose game the folder is, before the folder's device and inode do.
TEST_F(Machine, AGameMovedBehindALinkAtAnotherRecordsPathGoesByItsMark)
{
    const auto before = Snapshot();
    ASSERT_TRUE(InstallElsewhere(install).complete);
    fs::remove_all(install);
    const fs::path elsewhere = fs::path(root.Path()) / "data/Tesselund2";
    ASSERT_TRUE(InstallElsewhere(elsewhere).complete);
    const fs::path moved = fs::path(root.Path()) / "data/Moved";
    fs::rename(elsewhere, moved);
    fs::create_directory_symlink(moved, install);

    EXPECT_EQ(RunUninstall(moved), 0);
    EXPECT_THAT(TakeStderr(), ::testing::HasSubstr("Tesselund is gone."));
    EXPECT_FALSE(fs::exists(moved));
    EXPECT_FALSE(fs::exists(RecordFile(registryFolder, elsewhere.string()))) << "the moved game's record went";
    EXPECT_TRUE(fs::exists(RecordFile(registryFolder, install.string()))) << "the deleted game's record stays";
    fs::remove(install);
    fs::remove(RecordFile(registryFolder, install.string()));
    fs::remove(install.parent_path());
    EXPECT_EQ(Snapshot(), before);
}

// A record whose folder is the user's now (its log carries no mark of the record's), with files
// named like the temporary files of the installer's writers: the sweep that every uninstall and
// every start of the installer makes first leaves them, whatever folder is uninstalled.
TEST_F(Machine, TheSweepOfKilledWritersFilesLeavesAFolderThatIsNotTheGames)
{
    ASSERT_TRUE(InstallElsewhere(install).complete);
    fs::remove_all(install);
    UsersFilesAtTheGamesNames(install);
    // Named like the temporary file of the game's program, which the record lists, and like an
    // extraction's in a folder the game's files were in.
    WriteFile(install / ".Tesselund.tmp.0123456789ab", "my draft");
    WriteFile(install / "Data/Sub0/.unrar-4242-0", "my draft");
    const auto mine = SnapshotOf(install);

    EXPECT_EQ(RunProgram(disk / "uninstall", {(home / "Games/Tess").string()}), 1);
    EXPECT_THAT(TakeStderr(), ::testing::HasSubstr("There is no record of an installation"));
    EXPECT_EQ(SnapshotOf(install), mine);
    EXPECT_EQ(NextStart(), 1) << "no disk to go on with";
    EXPECT_EQ(SnapshotOf(install), mine);
}

// The game installed at the mount point of a disk of its own: the install folder is the game's, and
// only a mount below it is never entered.
TEST_F(Machine, AGameAtTheMountPointOfItsDiskGoesWhole)
{
    fs::create_directories(install);
    fileSystems = {install};
    enum Said { AsItShould, NotInstalled, NotTheExitCode, NotSaid, NotEmpty };
    const int said = InPrivateMounts([&] {
        if (!InstallElsewhere(install).complete)
            return NotInstalled;
        if (RunUninstall(install) != 0)
            return NotTheExitCode;
        if (TakeStderr().find("Tesselund is gone.") == std::string::npos)
            return NotSaid;
        return fs::is_empty(install) ? AsItShould : NotEmpty;
    });
    if (said == kNoPrivateMounts)
        GTEST_SKIP() << "no file system can be mounted here";
    EXPECT_EQ(said, AsItShould) << "1: not installed, 2: not exit code 0, 3: not the words, 4: the disk not empty";
    CheckTheSettingsAreGone();
}

// Two installations, the first one's folder since replaced by a folder of the user's: the second's
// uninstall gives the shared shortcuts and the settings to no one, the user's folder least of all.
TEST_F(Machine, AFolderOfTheUsersAtAnotherInstallationsPathIsNotThatInstallation)
{
    ASSERT_TRUE(InstallElsewhere(install).complete);
    ASSERT_TRUE(InstallElsewhere(second).complete);
    fs::remove_all(install);
    UsersFilesAtTheGamesNames(install);
    const auto mine = SnapshotOf(install);

    EXPECT_EQ(RunUninstall(second), 0) << TakeStderr();
    EXPECT_TRUE(ShortcutFiles().empty());
    CheckTheSettingsAreGone();
    EXPECT_FALSE(fs::exists(paths.autostartFolder / kAutostartName));
    EXPECT_EQ(SnapshotOf(install), mine);
}

// A settings hive kept as a link (the user's dotfiles) into a folder that cannot be written now: the
// uninstall names that folder and removes nothing; once it can be written, the game goes whole and
// the link stays.
class HiveLinkedIntoAReadOnlyFolder : public Machine, public ::testing::WithParamInterface<const char *> {};

TEST_P(HiveLinkedIntoAReadOnlyFolder, StopsTheUninstallBeforeAnythingGoes)
{
    const auto before = Snapshot();
    ASSERT_TRUE(InstallElsewhere(install).complete);
    const fs::path dotfiles = LinkHiveIntoDotfiles(GetParam());
    const fs::path hive = registryFolder / GetParam();
    const auto installed = Snapshot();
    const std::string record = ReadAll(RecordFile(registryFolder, install.string()));
    readOnly = {dotfiles};

    const int code = RunUninstall(install);
    if (code == kNoPrivateMounts)
        GTEST_SKIP() << "no folder can be mounted read-only here";
    EXPECT_EQ(code, 1);
    const std::string said = TakeStderr();
    EXPECT_THAT(said, ::testing::HasSubstr("cannot be written, nothing removed: " + dotfiles.string() +
                                           ": Read-only file system\n"));
    EXPECT_THAT(said, ::testing::HasSubstr("Make the folder writable"));
    EXPECT_EQ(Snapshot(), installed);
    EXPECT_EQ(ReadAll(RecordFile(registryFolder, install.string())), record);
    EXPECT_EQ(GameValue(registry::Hive::CurrentUser, kGameKey, "InstallDir"), install.string());

    readOnly.clear();
    EXPECT_EQ(RunUninstall(install), 0) << TakeStderr();
    EXPECT_TRUE(fs::is_symlink(hive));
    CheckTheSettingsAreGone();
    EXPECT_EQ(Snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(Machine, HiveLinkedIntoAReadOnlyFolder,
                         ::testing::Values("HKEY_CURRENT_USER.reg", "HKEY_LOCAL_MACHINE.reg"),
                         [](const ::testing::TestParamInfo<const char *> &info) { return TestName(info.param); });

// The folder's immutable attribute, set or cleared: nothing in it can be added, removed or renamed,
// by root neither, while what lies in its folders can. False where the file system has none.
bool SetImmutable(const fs::path &folder, bool on)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

// The folder cannot be written while this lives: immutable, else mounted read-only in the
// uninstall's own mounts (as root, modes do not stop a write).
class UnwritableFolder {
public:
    UnwritableFolder(Machine &machine, fs::path folder, bool immutable)
        : m_machine(machine), m_folder(std::move(folder)), m_immutable(immutable)
    {
        m_made = m_immutable ? SetImmutable(m_folder, true) : true;
        if (!m_immutable)
            m_machine.readOnly = {m_folder};
    }
    UnwritableFolder(const UnwritableFolder &) = delete;
    UnwritableFolder &operator=(const UnwritableFolder &) = delete;
    ~UnwritableFolder() { (void)Release(); }

    // False where the file system keeps no immutable attribute.
    bool Made() const { return m_made; }
    bool Release()
    {
        if (!m_made)
            return true;
        m_made = false;
        if (!m_immutable) {
            m_machine.readOnly.clear();
            return true;
        }
        return SetImmutable(m_folder, false);
    }

private:
    Machine &m_machine;
    fs::path m_folder;
    bool m_immutable;
    bool m_made = false;
};

// What the uninstall removes or writes once the game's files went lies in a folder that cannot be
// written now: the uninstall names it and removes nothing, and once it can be written the game goes
// whole.
struct WrittenLastCase {
    const char *what;
    bool another; // a second installation first, which keeps the shared shortcuts
    std::function<void(const Machine &)> prepare; // once installed
    std::function<fs::path(const Machine &)> unwritable;
    bool immutable; // else mounted read-only (as root, modes do not stop a write)
    std::function<fs::path(const Machine &)> named;
};

void PrintTo(const WrittenLastCase &c, std::ostream *out) { *out << c.what; }

class WrittenLast : public Machine, public ::testing::WithParamInterface<WrittenLastCase> {};

TEST_P(WrittenLast, IsCheckedBeforeAnythingGoes)
{
    const WrittenLastCase &c = GetParam();
    const auto before = Snapshot();
    if (c.another) {
        ASSERT_TRUE(InstallElsewhere(second).complete);
    }
    const auto withAnother = Snapshot();
    ASSERT_TRUE(InstallElsewhere(install).complete);
    if (c.prepare)
        c.prepare(*this);
    const auto installed = Snapshot();
    const fs::path record = RecordFile(registryFolder, install.string());
    const std::string recordText = ReadAll(record);
    const fs::path unwritable = c.unwritable(*this);
    UnwritableFolder unwritableNow(*this, unwritable, c.immutable);
    if (!unwritableNow.Made())
        GTEST_SKIP() << "no folder can be made immutable here";

    const int code = RunUninstall(install);
    if (code == kNoPrivateMounts)
        GTEST_SKIP() << "no folder can be mounted read-only here";
    EXPECT_EQ(code, 1);
    const std::string said = TakeStderr();
    EXPECT_THAT(said, ::testing::HasSubstr("cannot be written, nothing removed: " + c.named(*this).string() + ": " +
                                           std::strerror(c.immutable ? EPERM : EROFS) + "\n"));
    EXPECT_THAT(said, ::testing::HasSubstr("Make the folder writable"));
    EXPECT_EQ(Snapshot(), installed);
    EXPECT_EQ(ReadAll(record), recordText);
    EXPECT_EQ(GameValue(registry::Hive::CurrentUser, kGameKey, "InstallDir"), install.string());

    ASSERT_TRUE(unwritableNow.Release());
    EXPECT_EQ(RunUninstall(install), 0) << TakeStderr();
    EXPECT_FALSE(fs::exists(record));
    if (c.another) {
        EXPECT_EQ(Snapshot(), withAnother);
        EXPECT_EQ(GameValue(registry::Hive::CurrentUser, kGameKey, "InstallDir"), second.string());
    } else {
        CheckTheSettingsAreGone();
        EXPECT_EQ(Snapshot(), before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Machine, WrittenLast,
    ::testing::Values(
        WrittenLastCase{"the desktop", false, {}, [](const Machine &m) { return m.paths.desktopFolder; }, false,
                        [](const Machine &m) { return m.paths.desktopFolder; }},
        WrittenLastCase{"the desktop, its shortcut given back to another installation", true, {},
                        [](const Machine &m) { return m.paths.desktopFolder; }, false,
                        [](const Machine &m) { return m.paths.desktopFolder; }},
        WrittenLastCase{"the menu folder", false, {}, [](const Machine &m) { return m.paths.menuFolder; }, false,
                        [](const Machine &m) { return m.paths.menuFolder / "Orrindale/Tesselund"; }},
        // The resume entry that a first start from the disk leaves while the game is installed.
        WrittenLastCase{"the autostart folder", false,
                        [](const Machine &m) {
                            ASSERT_FALSE(WriteAutostartEntry(m.paths.autostartFolder, (m.disk / "installer").string()));
                        },
                        [](const Machine &m) { return m.paths.autostartFolder; }, false,
                        [](const Machine &m) { return m.paths.autostartFolder; }},
        WrittenLastCase{"the record", false, {},
                        [](const Machine &m) { return RecordFile(m.registryFolder, m.install.string()); }, false,
                        [](const Machine &m) { return RecordFile(m.registryFolder, m.install.string()); }},
        // The install folder, which the installation made, goes from the folder above it.
        WrittenLastCase{"the folder above the games", false, {},
                        [](const Machine &m) { return m.install.parent_path(); }, true,
                        [](const Machine &m) { return m.install.parent_path(); }}),
    [](const ::testing::TestParamInfo<WrittenLastCase> &info) { return TestName(info.param.what); });

// A folder that cannot be written, where the uninstall has nothing to remove or write: the game goes,
// and what stays there stays as it was.
struct NotWrittenCase {
    const char *what;
    std::function<fs::path(const Machine &)> prepare; // once installed: what then stays
    std::function<fs::path(const Machine &)> unwritable;
    bool immutable; // else mounted read-only
};

void PrintTo(const NotWrittenCase &c, std::ostream *out) { *out << c.what; }

class NothingWrittenThere : public Machine, public ::testing::WithParamInterface<NotWrittenCase> {};

TEST_P(NothingWrittenThere, TheGameGoes)
{
    const NotWrittenCase &c = GetParam();
    ASSERT_TRUE(InstallElsewhere(install).complete);
    const fs::path stays = c.prepare(*this);
    const bool staysThere = fs::exists(fs::symlink_status(stays));
    const std::string staysText = staysThere ? ReadAll(stays) : std::string();
    const fs::path unwritable = c.unwritable(*this);
    UnwritableFolder unwritableNow(*this, unwritable, c.immutable);
    if (!unwritableNow.Made())
        GTEST_SKIP() << "no folder can be made immutable here";

    const int code = RunUninstall(install);
    if (code == kNoPrivateMounts)
        GTEST_SKIP() << "no folder can be mounted read-only here";
    EXPECT_EQ(code, 0) << TakeStderr();
    EXPECT_FALSE(fs::exists(install / "Data"));
    EXPECT_FALSE(fs::exists(RecordFile(registryFolder, install.string())));
    CheckTheSettingsAreGone();
    EXPECT_EQ(fs::exists(fs::symlink_status(stays)), staysThere);
    if (staysThere) {
        EXPECT_EQ(ReadAll(stays), staysText);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Machine, NothingWrittenThere,
    ::testing::Values(
        // The game's folder stays for a file of the user's: the folder above it is not written.
        NotWrittenCase{"the folder above the games, the games holding a file of the users",
                       [](const Machine &m) {
                           WriteFile(m.install / "my notes.txt", "mine");
                           return m.install / "my notes.txt";
                       },
                       [](const Machine &m) { return m.install.parent_path(); }, true},
        NotWrittenCase{"the desktop, its shortcut changed by the user",
                       [](const Machine &m) {
                           const fs::path shortcut = m.paths.desktopFolder / "Tesselund.desktop";
                           WriteFile(shortcut, ReadAll(shortcut) + "Comment=mine\n");
                           return shortcut;
                       },
                       [](const Machine &m) { return m.paths.desktopFolder; }, false},
        NotWrittenCase{"the desktop, its shortcut deleted by the user",
                       [](const Machine &m) {
                           fs::remove(m.paths.desktopFolder / "Tesselund.desktop");
                           return m.paths.desktopFolder / "Tesselund.desktop";
                       },
                       [](const Machine &m) { return m.paths.desktopFolder; }, false}),
    [](const ::testing::TestParamInfo<NotWrittenCase> &info) { return TestName(info.param.what); });

// An uninstall cut short once the game's files went (killed, or its settings could not be
// written): the record says so. The user then deletes what was left and makes a folder of their own
// at the game's path. The next uninstall finishes the settings and the record, and takes nothing of
// that folder: it is the game's only by the installation's mark.
struct CutShortCase {
    const char *what;
    bool withAnotherProgramsLog;
};

class AfterACutShortUninstall : public Machine, public ::testing::WithParamInterface<CutShortCase> {};

TEST_P(AfterACutShortUninstall, TheUsersFolderAtTheGamesPathIsNotTheGame)
{
    const CutShortCase &c = GetParam();
    ASSERT_TRUE(InstallElsewhere(install).complete);
    const fs::path record = RecordFile(registryFolder, install.string());
    ASSERT_FALSE(MarkUninstalling(record));
    fs::remove_all(install);
    UsersFilesAtTheGamesNames(install);
    if (!c.withAnotherProgramsLog)
        fs::remove(install / "install.log");
    const auto mine = SnapshotOf(install);

    EXPECT_EQ(RunUninstall(install), 0) << TakeStderr();
    ASSERT_TRUE(fs::is_directory(install)) << "the user's folder went";
    EXPECT_EQ(SnapshotOf(install), mine) << "the user's folder is untouched";
    EXPECT_FALSE(fs::exists(record));
    CheckTheSettingsAreGone();
}

INSTANTIATE_TEST_SUITE_P(Machine, AfterACutShortUninstall,
                         ::testing::Values(CutShortCase{"without a log", false},
                                           CutShortCase{"with another programs log", true}),
                         [](const ::testing::TestParamInfo<CutShortCase> &info) { return TestName(info.param.what); });

// The game installed from the sample disk, in each of its languages, its folder then moved where
// `uninstall` does not look: the question about the missing folder is asked in the language of the
// game's last finished run (its folder gone with the game's own table), and without an answer (no
// display here) it takes nothing.
struct LanguageCase {
    const char *what;
    std::vector<std::pair<const char *, bool>> runs; // each run's language, and whether it is killed
    const char *asks;                                // the language of the question
};

void PrintTo(const LanguageCase &c, std::ostream *out) { *out << c.what; }

class InstalledInALanguage : public Machine, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(InstalledInALanguage, TheMissingFolderIsAskedAboutInIt)
{
    const LanguageCase &c = GetParam();
    for (const auto &[media, killed] : c.runs) {
        UseSampleDisk(KESTRUNE_SAMPLE_DISK, media);
        if (killed) {
            // Killed at its third progress report, and taken back by the next start.
            ASSERT_TRUE(InstallElsewhere(install, 3).killed);
            EXPECT_EQ(NextStart(), 1) << "no disk to go on with";
        } else {
            ASSERT_TRUE(InstallElsewhere(install).complete);
        }
    }
    const fs::path away = fs::path(root.Path()) / "data";
    fs::create_directories(away);
    fs::rename(install.parent_path(), away / "Games");
    const auto untouched = Snapshot();
    StringTable language;
    ASSERT_TRUE(language.Load((disk / c.asks / "strings.txt").string()));

    EXPECT_EQ(RunUninstall(install), 1);
    const std::string said = TakeStderr();
    for (const Notice &notice : {notices::kUninstallFolderGone, notices::kUninstallAnyway}) {
        const std::string text = language.Get(notice.key);
        ASSERT_FALSE(text.empty()) << notice.key;
        EXPECT_THAT(said, ::testing::HasSubstr(text));
    }
    EXPECT_EQ(Snapshot(), untouched);
}

INSTANTIATE_TEST_SUITE_P(
    Machine, InstalledInALanguage,
    ::testing::Values(LanguageCase{"English", {{"MediaEngl", false}}, "MediaEngl"},
                      LanguageCase{"French", {{"MediaFran", false}}, "MediaFran"},
                      LanguageCase{"German", {{"MediaGerm", false}}, "MediaGerm"},
                      LanguageCase{"Italian", {{"MediaItal", false}}, "MediaItal"},
                      LanguageCase{"Spanish", {{"MediaSpan", false}}, "MediaSpan"},
                      LanguageCase{"French, reinstalled in German", {{"MediaFran", false}, {"MediaGerm", false}},
                                   "MediaGerm"},
                      LanguageCase{"French, a German reinstall killed and taken back",
                                   {{"MediaFran", false}, {"MediaGerm", true}}, "MediaFran"}),
    [](const ::testing::TestParamInfo<LanguageCase> &info) { return TestName(info.param.what); });

// No shortcut ends up starting something outside the installation that keeps it.
TEST_F(Machine, AShortcutKeptForAnotherInstallationStartsThatOnesGame)
{
    ASSERT_TRUE(InstallElsewhere(install).complete);
    ASSERT_TRUE(InstallElsewhere(second).complete);
    const fs::path shortcut = home / "Desktop/Tesselund.desktop";
    EXPECT_NE(ReadAll(shortcut).find("Exec=\"" + (second / "Tesselund").string() + "\""), std::string::npos)
        << "the latest installation's";
    // The second goes: the shortcut starts the first again; the menu's entries too.
    EXPECT_EQ(RunUninstall(second), 0);
    EXPECT_NE(ReadAll(shortcut).find("Exec=\"" + (install / "Tesselund").string() + "\""), std::string::npos);
    EXPECT_NE(ReadAll(paths.menuFolder / "Orrindale/Tesselund/Uninstall Tesselund.desktop")
                  .find("Exec=\"" + (install / "uninstall").string() + "\""),
              std::string::npos);
    using registry::Hive;
    EXPECT_EQ(GameValue(Hive::CurrentUser, kGameKey, "InstallDir"), install.string());
    EXPECT_EQ(GameValue(Hive::LocalMachine, kUninstallKey, "UninstallString"), (install / "uninstall").string());
}

// A reinstall from a disk that names a picture for the game writes its shortcuts anew: every text
// the record kept for a shortcut is the installer's, so the uninstall takes them, or gives a shared
// one back to the installation that stays.
struct NewDiskCase {
    const char *what;
    bool second; // a second installation between the first and the reinstall
};

class ReinstallFromANewDisk : public Machine, public ::testing::WithParamInterface<NewDiskCase> {};

TEST_P(ReinstallFromANewDisk, LeavesNoShortcutOfTheGameThatWent)
{
    const NewDiskCase &c = GetParam();
    const auto before = Snapshot();
    ASSERT_TRUE(InstallElsewhere(install).complete);
    if (c.second) {
        ASSERT_TRUE(InstallElsewhere(second).complete);
    }
    diskStrings = "PATH_GAME_ICON\tData\\Sub0\\f0.dat\n";
    ASSERT_TRUE(InstallElsewhere(install).complete);
    const fs::path desktop = paths.desktopFolder / "Tesselund.desktop";
    ASSERT_THAT(ReadAll(desktop), ::testing::HasSubstr("\nIcon=" + (install / "Data/Sub0/f0.dat").string() + "\n"));

    EXPECT_EQ(RunUninstall(install), 0);
    EXPECT_THAT(TakeStderr(), ::testing::Not(::testing::HasSubstr("not made by the installation")));
    CheckTheInstallations("the reinstalled game went");
    if (c.second) {
        EXPECT_THAT(ReadAll(desktop), ::testing::HasSubstr("Exec=\"" + (second / "Tesselund").string() + "\""));
        EXPECT_EQ(RunUninstall(second), 0);
    }
    EXPECT_TRUE(ShortcutFiles().empty());
    EXPECT_EQ(Snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(Machine, ReinstallFromANewDisk,
                         ::testing::Values(NewDiskCase{"alone", false}, NewDiskCase{"beside a second installation", true}),
                         [](const ::testing::TestParamInfo<NewDiskCase> &info) { return TestName(info.param.what); });

// Another installation's offers are still open (its run ended with the session, before they were
// all made): uninstalling this one leaves their resume after the next log-on, the last one takes it.
TEST_F(Machine, AnotherInstallationsOpenOffersStillResumeAfterAnUninstall)
{
    const auto before = Snapshot();
    ASSERT_TRUE(InstallElsewhere(install).complete);
    ASSERT_TRUE(InstallElsewhere(second).complete);
    // As the session's end left it: the offer not made, the entry that resumes it there.
    WriteFile(second / "addinstf.bin", std::string(16, '\0'));
    ASSERT_FALSE(WriteAutostartEntry(paths.autostartFolder, (disk / "installer").string()));
    const fs::path entry = paths.autostartFolder / kAutostartName;

    EXPECT_EQ(RunUninstall(install), 0);
    EXPECT_TRUE(fs::exists(entry)) << "the other installation's offers resume after the next log-on";
    EXPECT_EQ(RunUninstall(second), 0);
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_EQ(Snapshot(), before);
}

// A file of the game that cannot go: the game is still there, and says so.
TEST_F(Machine, UninstallNeverSaysDoneWhileTheGameIsStillThere)
{
    ASSERT_TRUE(InstallElsewhere(install).complete);
    const fs::path stuck = install / "Data/Sub1";
    // The user's own file beside the game's: its folder alone holds files of the user's.
    WriteFile(install / "Data/Sub2/mine.sav", "my save");
    // Its folder is not the uninstalling user's to change (root may change any, so the run is
    // another user's then).
    const bool asRoot = ::geteuid() == 0;
    constexpr uid_t kNobody = 65534;
    if (asRoot) {
        for (const auto &item : fs::recursive_directory_iterator(root.Path()))
            ASSERT_EQ(::lchown(item.path().c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(::chown(root.Path().c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(::chown(stuck.c_str(), 0, 0), 0);
    } else {
        ASSERT_EQ(::chmod(stuck.c_str(), 0555), 0);
    }
    const pid_t child = ::fork();
    if (child == 0) {
        if (asRoot && (::setresgid(kNobody, kNobody, kNobody) != 0 || ::setresuid(kNobody, kNobody, kNobody) != 0))
            ::_exit(9);
        const uninstall::Result result = uninstall::Uninstall(install, paths);
        StringTable texts;
        (void)texts.Load((install / "Media/strings.txt").string());
        std::ofstream(run / "report.txt") << uninstall::ReportText(result, install, texts);
        std::string kept;
        for (const std::string &folder : result.kept)
            kept += folder + "\n";
        std::ofstream(run / "kept.txt") << kept;
        ::_exit(static_cast<int>(result.outcome));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(uninstall::Result::Outcome::Incomplete));
    EXPECT_NE(ReadAll(run / "report.txt").find("could not be removed completely"), std::string::npos);
    EXPECT_NE(ReadAll(run / "report.txt").find((stuck / "f1.dat").string()), std::string::npos);
    // Not the folders that hold only the game's files that stay (the data, the texts' folder).
    EXPECT_EQ(ReadAll(run / "kept.txt"), (install / "Data/Sub2").string() + "\n");
    fs::remove(install / "Data/Sub2/mine.sav");
    // The log, the record and the settings stay with the game: still installed, and uninstalled
    // once the file can go.
    EXPECT_TRUE(IsInstalled(registryFolder));
    EXPECT_TRUE(ReadRecord(RecordFile(registryFolder, install.string())));
    ::chmod(stuck.c_str(), 0755);
    EXPECT_EQ(RunUninstall(install), 0);
    // Said in the disk's language, from the installation's own string table.
    EXPECT_NE(ReadAll(run / "stderr.txt").find("Tesselund is gone."), std::string::npos);
    EXPECT_FALSE(fs::exists(install));
}

// Every write of an installation cut short by a file-size limit, at limits that stop it at
// different files: the run says so and takes itself back, or it had room for every file and the
// uninstaller takes it whole.
TEST_F(Machine, AWriteCutShortAnywhereIsReportedAndTakenBack)
{
    // A small uninstaller on the disk, so that the limits meet the record and the log too.
    WriteFile(disk / "uninstall", "#!/bin/sh\n");
    const auto before = Snapshot();
    for (const rlim_t limit : std::vector<rlim_t>{64, 160, 512, 1024, 2048, 1 << 20}) {
        SCOPED_TRACE("files up to " + std::to_string(limit) + " bytes");
        const std::string said = testsupport::WithFileSizeLimit(limit, [this] {
            Make();
            const bool complete = Install();
            return (complete ? "complete, " : "stopped, ") + std::to_string(host.errors.size()) + " error boxes";
        });
        if (said == "complete, 0 error boxes")
            EXPECT_EQ(RunProgram(UninstallProgram(), {install.string()}), 0);
        else
            EXPECT_EQ(said, "stopped, 1 error boxes") << "one failure, one box, and the run taken back";
        EXPECT_EQ(Snapshot(), before);
        CheckTheSettingsAreGone();
    }
}

// A starting installer that has opened the lock file, and `uninstall` taking and letting go of it
// meanwhile: there is still one lock, and one holder at a time.
TEST_F(Machine, TheLockFileStaysOneLockWhileUninstallComesAndGoes)
{
    const fs::path lockFile = registryFolder / InstanceLock::kName;
    fs::create_directories(registryFolder);
    const int starting = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(starting, 0);
    EXPECT_EQ(RunUninstall(install), 1) << "nothing installed";
    // The starting copy locks what it opened, in a process of its own: the lock is its process's.
    int locked[2] = {-1, -1};
    ASSERT_EQ(::pipe2(locked, O_CLOEXEC), 0);
    const pid_t copy = ::fork();
    if (copy == 0) {
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        const char said = ::fcntl(starting, F_SETLK, &whole) == 0 ? 'y' : 'n';
        [[maybe_unused]] const auto written = ::write(locked[1], &said, 1);
        for (;;)
            ::pause();
    }
    ::close(locked[1]);
    char said = 0;
    EXPECT_EQ(::read(locked[0], &said, 1), 1);
    ::close(locked[0]);
    ASSERT_EQ(said, 'y');
    InstanceLock next(lockFile);
    EXPECT_FALSE(next.TryAcquire()) << "the starting copy holds the one lock";
    ::kill(copy, SIGKILL);
    ::waitpid(copy, nullptr, 0);
    ::close(starting);
    EXPECT_TRUE(next.TryAcquire());
}

// Two sessions of one user, each with a runtime folder of its own: the installer's copy installing
// in one holds its lock, as its start-up takes it there; `uninstall` and another copy started in the
// other meet it, beside the records they share.
TEST_F(Machine, TheLockIsMetFromTheUsersOtherSession)
{
    ASSERT_TRUE(InstallElsewhere(install).complete);
    const fs::path otherSession = fs::path(root.Path()) / "other session";
    fs::create_directories(otherSession);
    std::optional<InstanceLock> installing;
    {
        const testsupport::ScopedEnv homeEnv("HOME", home.string());
        const testsupport::ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", otherSession.string());
        const testsupport::ScopedEnv configEnv("XDG_CONFIG_HOME", nullptr), registryEnv("KESTRUNE_HOME", nullptr);
        installing.emplace(StartupPaths::FromEnvironment().lockFile);
    }
    ASSERT_TRUE(installing->TryAcquire());
    ASSERT_NE(otherSession, runtime);

    EXPECT_EQ(RunUninstall(install), 1);
    EXPECT_THAT(TakeStderr(), ::testing::HasSubstr("installation is running"));
    EXPECT_TRUE(fs::exists(install / "install.log"));
    EXPECT_TRUE(ReadRecord(RecordFile(registryFolder, install.string())));
    EXPECT_EQ(NextStart(), 0) << "another copy runs: this one ends at once";

    installing->Release();
    EXPECT_EQ(RunUninstall(install), 0);
}

struct LogCase {
    const char *what;
    std::function<std::string(const Machine &)> lines; // appended to the log by hand
    bool desktopIsHome = false;
};

class HandEditedLog : public Machine, public ::testing::WithParamInterface<LogCase> {};

TEST_P(HandEditedLog, UninstallTouchesNothingOutsideWhatTheRunMade)
{
    const LogCase &c = GetParam();
    if (c.desktopIsHome) {
        // What the desktop's folder settings give without a Desktop; the uninstaller reads them too.
        WriteFile(home / ".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/\"\n");
        paths.desktopFolder = home;
    }
    // The user's link inside the game's folder, made after the installation.
    Make();
    const auto before = Snapshot();
    ASSERT_TRUE(Install()) << ::testing::PrintToString(host.errors);
    EXPECT_FALSE(fs::exists(paths.autostartFolder / kAutostartName)) << "the offer was declined";
    fs::create_directory_symlink(home / "target", install / "mysaves");
    WriteFile(install / "saves/slot1.sav", "my save");
    std::ofstream(install / "install.log", std::ios::app | std::ios::binary) << c.lines(*this);

    EXPECT_EQ(RunUninstall(install), 0);
    auto after = Snapshot();
    // The user's own files in the game's folder keep it.
    EXPECT_EQ(after.erase("Games/Tesselund/saves/slot1.sav"), 1u);
    EXPECT_EQ(after.erase("Games/Tesselund/saves"), 1u);
    EXPECT_EQ(after.erase("Games/Tesselund/mysaves"), 1u);
    EXPECT_EQ(after.erase("Games/Tesselund"), 1u);
    EXPECT_EQ(after.erase("Games"), 1u);
    EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(
    Machine, HandEditedLog,
    ::testing::Values(
        LogCase{"nothing", [](const Machine &) { return std::string(); }},
        LogCase{"users save", [](const Machine &) { return std::string("saves/slot1.sav\nsaves\n"); }},
        LogCase{"save with a carriage return", [](const Machine &) { return std::string("saves/slot1.sav\r\n"); }},
        LogCase{"through a link", [](const Machine &) { return std::string("mysaves/victim.txt\nmysaves/\n"); }},
        LogCase{"desktop file", [](const Machine &m) { return (m.home / "Desktop/mine.txt").string() + "\n"; }},
        LogCase{"desktop folder",
                [](const Machine &m) { return (m.home / "Desktop").string() + "/\n" + (m.home / "Desktop").string() + "\n"; }},
        LogCase{"home file", [](const Machine &m) { return (m.home / "mine.txt").string() + "\n"; }},
        LogCase{"home file with the desktop at home", [](const Machine &m) { return (m.home / "mine.txt").string() + "\n"; },
                true},
        LogCase{"sibling by dot-dot",
                [](const Machine &m) {
                    return "../../sibling/keep.txt\n" + m.install.string() + "/../../sibling/keep.txt\n" +
                           (m.home / "sibling").string() + "/\n";
                }},
        LogCase{"link target", [](const Machine &m) { return (m.home / "target/victim.txt").string() + "\n"; }},
        LogCase{"menu folder itself", [](const Machine &m) { return m.paths.menuFolder.string() + "/\n"; }},
        LogCase{"home itself", [](const Machine &m) { return m.home.string() + "/\n/\n"; }}),
    [](const ::testing::TestParamInfo<LogCase> &info) { return TestName(info.param.what); });

struct PackageCase {
    const char *what;
    std::vector<rar4::Entry> entries;
    bool installs;
};

class HostilePackage : public Machine, public ::testing::WithParamInterface<PackageCase> {};

TEST_P(HostilePackage, RefusedOrInstalledTheHomeEndsAsItWas)
{
    const PackageCase &c = GetParam();
    // An earlier installation's save waits in the folder.
    WriteFile(install / "saves/slot1.sav", "my save");
    ASSERT_TRUE(rar4::WriteArchive((disk / "extra.rar").string(), c.entries));
    Make("PATH_SOURCE1\tcd1:extra.rar 1\n");
    const auto before = Snapshot();
    EXPECT_EQ(Install(), c.installs) << ::testing::PrintToString(host.errors);
    if (c.installs) {
        EXPECT_EQ(RunUninstall(install), 0);
    } else {
        EXPECT_FALSE(host.errors.empty());
        EXPECT_FALSE(fs::exists(RecordFile(registryFolder, install.string())));
    }
    EXPECT_EQ(Snapshot(), before);
}

std::string LongName(int folders, size_t leaf)
{
    std::string name;
    for (int i = 0; i < folders; ++i)
        name += std::string(50, static_cast<char>('a' + i % 26)) + "/";
    return name + std::string(leaf, 'z');
}

INSTANTIATE_TEST_SUITE_P(
    Machine, HostilePackage,
    ::testing::Values(
        PackageCase{"line feed rewrites a line", {{"x\nsaves/slot1.sav", "evil"}}, false},
        PackageCase{"line feed names the desktop", {{"y\n../../Desktop/mine.txt", "evil"}}, false},
        PackageCase{"carriage return at the end", {{"saves/slot1.sav\r", "evil"}}, false},
        PackageCase{"link to the parent through a link",
                    {{"d/c", "..", rar4::Entry::Symlink}, {"l", "d/c/..", rar4::Entry::Symlink}}, false},
        PackageCase{"link two levels up",
                    {{"d/e/f", "", rar4::Entry::Directory},
                     {"d/e/up", "../..", rar4::Entry::Symlink},
                     {"x", "d/e/up/../..", rar4::Entry::Symlink}},
                    false},
        PackageCase{"links that stay inside", {{"d/real.txt", "r"}, {"d/alias", "real.txt", rar4::Entry::Symlink}}, true},
        PackageCase{"its own link to a folder, then a file through it",
                    {{"dd", "saves/..", rar4::Entry::Symlink}, {"dd/x.txt", "x"}}, false},
        PackageCase{"name longer than a path", {{LongName(90, 100), "deep"}}, true},
        PackageCase{"name longer than a path, then a bad one",
                    {{LongName(90, 100), "deep"}, {"bad.txt", "bad", rar4::Entry::File, true}}, false}),
    [](const ::testing::TestParamInfo<PackageCase> &info) { return TestName(info.param.what); });

TEST_F(Machine, UninstallTakesTheInstallationsSettingsOnlyWhileTheyNameItsFolder)
{
    using registry::Hive;
    const char *game = kGameKey;
    for (const bool laterInstallElsewhere : {false, true}) {
        SCOPED_TRACE(laterInstallElsewhere ? "a later installation elsewhere" : "this installation");
        Make();
        ASSERT_TRUE(Install()) << ::testing::PrintToString(host.errors);
        registry::Store store(registryFolder);
        ASSERT_EQ(store.Read(Hive::CurrentUser, game, "InstallDir"), registry::Value(install.string()));
        ASSERT_TRUE(store.Read(Hive::LocalMachine, kUninstallKey, "UninstallString"));
        const fs::path elsewhere = home / "Other/Tesselund";
        if (laterInstallElsewhere) {
            store.Write(Hive::CurrentUser, game, "InstallDir", elsewhere.string());
            store.Write(Hive::LocalMachine, kUninstallKey, "UninstallString", (elsewhere / "uninstall").string());
        }

        EXPECT_EQ(RunUninstall(install), 0);
        EXPECT_FALSE(fs::exists(install / "install.log"));
        if (laterInstallElsewhere) {
            EXPECT_EQ(store.Read(Hive::CurrentUser, game, "InstallDir"), registry::Value(elsewhere.string()));
            EXPECT_TRUE(store.Read(Hive::CurrentUser, game, "VersionString"));
            EXPECT_TRUE(store.Read(Hive::LocalMachine, kUninstallKey, "DisplayName"));
        } else {
            CheckTheSettingsAreGone();
        }
        store.Delete(Hive::CurrentUser, game, "InstallDir");
        store.Delete(Hive::LocalMachine, kUninstallKey, "UninstallString");
    }
}

} // namespace
} // namespace installer
