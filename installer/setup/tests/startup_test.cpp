/*
 * Tests cover the installer's startup path: parsing its switches, and a first start that copies
 * the disk's program and media into a private temp folder and launches that copy through a
 * ProcessRunner. They also cover removing copies left by killed runs, the autostart desktop entry,
 * the single-instance lock, and the installed and offered checks. The Startup fixture puts every
 * path under one throwaway root and builds a fake disk folder whose name has blanks. Several tests
 * fork children and coordinate over pipes, so a lock is held by a different process than the one
 * that probes it.
 */
#include "installer/testsupport/machine.h"
#include "registry/registry.h"
#include "setup/processrunner.h"
#include "setup/setup.h"
#include "setup/startup.h"
#include "testsupport/privatemounts.h"
#include "testsupport/tempdir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

namespace installer {
namespace {

namespace fs = std::filesystem;

using test::ReadAll;

TEST(CommandLine, FindsTheSwitches)
{
    struct Case {
        std::vector<std::string> arguments;
        bool cdPath;
        std::string folder;
        bool additional;
    };
    // The last case shows that switch names are matched case-sensitively: a lowercase -cdpath is
    // ignored along with its value. The third case shows that -CDPath takes the argument after it
    // wherever it appears.
    const Case cases[] = {
        {{}, false, "", false},
        {{"-CDPath", "/media/cd rom/disk"}, true, "/media/cd rom/disk", false},
        {{"-AdditionalInstall", "-CDPath", "/d"}, true, "/d", true},
        {{"-cdpath", "/d"}, false, "", false},
    };
    for (const Case &c : cases) {
        const CommandLine line = CommandLine::Parse(c.arguments);
        EXPECT_EQ(line.cdPath, c.cdPath);
        EXPECT_EQ(line.cdFolder, c.folder);
        EXPECT_EQ(line.additionalInstall, c.additional);
    }
}

struct Startup : ::testing::Test {
    testsupport::TempDir root{"startup"};
    StartupPaths paths;
    // The blanks in the disk folder's name check that the path survives as one argument and stays
    // quoted in the autostart Exec line.
    fs::path disk = fs::path(root.Path()) / "disk with blanks";
    void SetUp() override
    {
        paths.registryFolder = fs::path(root.Path()) / "registry";
        paths.autostartFolder = fs::path(root.Path()) / "config/autostart";
        paths.tempFolder = fs::path(root.Path()) / "tmp";
        // SetUp never creates the "run" folder, so the lock tests depend on InstanceLock coping
        // with a missing parent.
        paths.lockFile = fs::path(root.Path()) / "run" / InstanceLock::kName;
        fs::create_directories(paths.tempFolder);
        fs::create_directories(disk / "MainMedia");
        std::ofstream(disk / "installer") << "program";
        std::ofstream(disk / "MainMedia/Back.ogg") << "music";
    }
};

TEST_F(Startup, FirstStartLaunchesAPrivateCopyWithTheDiskFolder)
{
    test::ScriptedRunner runner;
    const FirstStartResult result = FirstStart(disk / "installer", {"-AdditionalInstall"}, paths, runner);
    ASSERT_TRUE(result.copy) << result.error;
    ASSERT_EQ(runner.calls.size(), 1u);
    EXPECT_EQ(runner.calls[0].program, result.copy->string());
    EXPECT_THAT(runner.calls[0].arguments, ::testing::ElementsAre("-AdditionalInstall", "-CDPath", disk.string()));
    EXPECT_EQ(ReadAll(*result.copy), "program");
    EXPECT_EQ(ReadAll(result.copy->parent_path() / "Back.ogg"), "music");
    struct stat info {};
    ASSERT_EQ(::stat(result.copy->parent_path().c_str(), &info), 0);
    // The mode is masked to the permission bits, so 0700 means the owner alone may read, write or
    // enter the copy's folder.
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "nobody else may put a program or library beside the copy";
    // The copy sits in a fresh subfolder directly under tempFolder, one level down, never in
    // tempFolder itself.
    EXPECT_EQ(result.copy->parent_path().parent_path(), paths.tempFolder);

    // ExeCDPath records the program on the disk, not the private copy that is actually run.
    EXPECT_EQ(ReadGameString(paths.registryFolder, "ExeCDPath"), (disk / "installer").string());
    // The resume entry is the finishing step's, written only while an offer is open.
    EXPECT_FALSE(fs::exists(paths.autostartFolder));

    // Each first start has a folder of its own.
    const FirstStartResult again = FirstStart(disk / "installer", {}, paths, runner);
    ASSERT_TRUE(again.copy);
    EXPECT_NE(again.copy->parent_path(), result.copy->parent_path());

    // The copy ending takes its folder away; a program anywhere else is left alone.
    RemovePrivateCopy(*result.copy, paths);
    // A path outside tempFolder must be a no-op for RemovePrivateCopy, proved by the disk's
    // program still reading "program".
    RemovePrivateCopy(disk / "installer", paths);
    EXPECT_FALSE(fs::exists(result.copy->parent_path()));
    EXPECT_TRUE(fs::exists(*again.copy));
    EXPECT_EQ(ReadAll(disk / "installer"), "program");
}

TEST_F(Startup, FirstStartThatCannotStartTheCopyLeavesNoFolder)
{
    // Every Run returns no exit code, modelling a launch that fails. FirstStart must then report
    // no copy and remove the folder it had prepared.
    struct Failing : ProcessRunner {
        std::optional<int> Run(const std::string &, const std::vector<std::string> &, bool) override { return std::nullopt; }
    } runner;
    EXPECT_FALSE(FirstStart(disk / "installer", {}, paths, runner).copy);
    EXPECT_TRUE(fs::is_empty(paths.tempFolder));
}

// Either settings hive kept as a link into a folder that cannot be written now (a read-only store
// of the user's dotfiles): an installation could not write its settings, so nothing is written,
// copied or started, and the error names that folder.
TEST_F(Startup, FirstStartWithSettingsThatCannotBeWrittenPreparesNothing)
{
    for (const registry::Hive hive : {registry::Hive::CurrentUser, registry::Hive::LocalMachine}) {
        SCOPED_TRACE(std::string(registry::HiveName(hive)));
        // Each pass rebuilds the registry from scratch, so only the hive under test is a link in
        // that pass.
        fs::remove_all(paths.registryFolder);
        registry::Store store(paths.registryFolder);
        for (const registry::Hive each : {registry::Hive::CurrentUser, registry::Hive::LocalMachine})
            store.Write(each, "SOFTWARE\\Orrindale\\Tesselund", "MediaDir", std::string("MediaEngl"));
        const fs::path dotfiles = fs::path(root.Path()) / ("dotfiles of " + std::string(registry::HiveName(hive)));
        fs::create_directories(dotfiles);
        const fs::path link = store.HiveFile(hive);
        // The hive file moves into the dotfiles folder and a symlink takes its place, so any write
        // through the link lands in the folder that is later mounted read-only.
        fs::rename(link, dotfiles / link.filename());
        fs::create_symlink(dotfiles / link.filename(), link);
        const std::string before = ReadAll(dotfiles / link.filename());

        const fs::path said = fs::path(root.Path()) / "said.txt";
        // Only an int comes back from InPrivateMounts, so the lambda writes its error text to
        // said.txt for checking outside. It returns 1 if a copy was made or anything was started.
        const auto code = testsupport::InPrivateMounts({.readOnly = {dotfiles}}, [&] {
            test::ScriptedRunner runner;
            const FirstStartResult result = FirstStart(disk / "installer", {}, paths, runner);
            std::ofstream(said) << result.error;
            return (result.copy || !runner.calls.empty()) ? 1 : 0;
        });
        if (code == testsupport::kNoPrivateMounts)
            GTEST_SKIP() << "no folder can be mounted read-only here";
        EXPECT_EQ(code, 0) << "a copy was prepared or started";
        // The expected text is a fixed heading, a newline, the read-only folder, then ": " and the
        // system's error text.
        EXPECT_EQ(ReadAll(said), "The installation's settings cannot be written:\n" + dotfiles.string() +
                                     ": Read-only file system");
        EXPECT_TRUE(fs::is_empty(paths.tempFolder));
        EXPECT_EQ(ReadAll(dotfiles / link.filename()), before);
        EXPECT_FALSE(ReadGameString(paths.registryFolder, "ExeCDPath"));
    }
}

TEST_F(Startup, AutostartEntryComesAndGoesWithItsFolder)
{
    ASSERT_EQ(WriteAutostartEntry(paths.autostartFolder, (disk / "installer").string()), std::error_code());
    EXPECT_EQ(ReadAll(paths.autostartFolder / kAutostartName),
              "[Desktop Entry]\nType=Application\nName=Tesselund Installation\nExec=\"" + (disk / "installer").string() +
                  "\" -AdditionalInstall\nX-GNOME-Autostart-enabled=true\nNoDisplay=true\n");
    // Removing the only entry also removes its folder; the second half shows that a foreign file
    // keeps the folder.
    RemoveAutostartEntry(paths.autostartFolder);
    EXPECT_FALSE(fs::exists(paths.autostartFolder));
    // Another program's entry keeps the folder.
    ASSERT_EQ(WriteAutostartEntry(paths.autostartFolder, "/d/installer"), std::error_code());
    std::ofstream(paths.autostartFolder / "mine.desktop") << "mine";
    RemoveAutostartEntry(paths.autostartFolder);
    EXPECT_EQ(ReadAll(paths.autostartFolder / "mine.desktop"), "mine");
}

// What a killed copy left goes at the next start; a copy that runs (its first start's lock handed
// on to it) keeps its folder, and nothing that is not such a folder is touched.
TEST_F(Startup, ALeftCopyGoesAndARunningOneStays)
{
    const auto copyFolder = [this](const std::string &name) {
        const fs::path folder = paths.tempFolder / name;
        fs::create_directories(folder);
        std::ofstream(folder / "installer") << "program";
        std::ofstream(folder / "Back.ogg") << "music";
        return folder;
    };
    // Only left and running are real folders named like a copy. notacopy differs in its suffix,
    // Lnk123 is a link to a folder outside tempFolder, and File12 is a plain file. None of those
    // three may be touched.
    const fs::path left = copyFolder("tesselund-Abc123");
    const fs::path running = copyFolder("tesselund-Run123");
    const fs::path notOurs = copyFolder("tesselund-notacopy");
    const fs::path elsewhere = copyFolder("../elsewhere");
    fs::create_directory_symlink(elsewhere, paths.tempFolder / "tesselund-Lnk123");
    std::ofstream(left.parent_path() / "tesselund-File12") << "a file";

    // The running copy holds its folder from another process.
    int ready[2];
    // The pipe is a handshake: the child writes one byte once it holds the lock, and the parent's
    // read blocks until then, so RemoveLeftCopies never runs before the lock exists.
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t copy = ::fork();
    if (copy == 0) {
        // The lock lives as long as the child, which pauses until it is killed.
        const PrivateCopyLock held(running / "installer", paths);
        char byte = 1;
        (void)::write(ready[1], &byte, 1);
        ::pause();
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);

    // RemoveLeftCopies returns the folders it removed, here only the unlocked one.
    EXPECT_THAT(RemoveLeftCopies(paths), ::testing::ElementsAre(left));
    EXPECT_FALSE(fs::exists(left));
    EXPECT_EQ(ReadAll(running / "installer"), "program");
    EXPECT_TRUE(fs::exists(notOurs / "installer"));
    EXPECT_TRUE(fs::exists(elsewhere / "installer"));
    EXPECT_TRUE(fs::exists(paths.tempFolder / "tesselund-File12"));

    // Killed: its folder goes at the next start.
    ::kill(copy, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(copy, &status, 0), copy);
    // SIGKILL ends the holder, and waitpid makes sure it is gone, so the next sweep finds
    // running's lock free and removes that folder.
    EXPECT_THAT(RemoveLeftCopies(paths), ::testing::ElementsAre(running));
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST_F(Startup, OneCopyAtATime)
{
    InstanceLock first(paths.lockFile);
    ASSERT_TRUE(first.TryAcquire());
    // Another process is refused; so is one that the holder forks, which shares its open file.
    const pid_t child = ::fork();
    if (child == 0) {
        InstanceLock second(paths.lockFile);
        ::_exit(second.TryAcquire() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Once released, a fresh lock on the same file succeeds.
    first.Release();
    InstanceLock third(paths.lockFile);
    EXPECT_TRUE(third.TryAcquire());
}

// The lock goes with the copy that holds it, however the copy ends: a process it forked without an
// exec and that outlives it (a box whose tie failed, or one being ended) holds nothing of it.
TEST_F(Startup, TheLockGoesWithItsHolderNotWithWhatItForked)
{
    int report[2] = {-1, -1};
    // O_CLOEXEC only matters across exec; here it keeps nothing open past an exec the holder's
    // children might do.
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        InstanceLock lock(paths.lockFile);
        pid_t forked = lock.TryAcquire() ? ::fork() : -1;
        if (forked == 0) {
            for (;;)
                ::pause();
        }
        [[maybe_unused]] const auto written = ::write(report[1], &forked, sizeof forked);
        ::_exit(0);
    }
    ::close(report[1]);
    pid_t forked = -1;
    ASSERT_EQ(::read(report[0], &forked, sizeof forked), static_cast<ssize_t>(sizeof forked));
    ::close(report[0]);
    ASSERT_GT(forked, 0) << "the holder took no lock";
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    // Signal 0 only checks that the grandchild still exists, so the next acquire is tested while
    // it lives on.
    ASSERT_EQ(::kill(forked, 0), 0) << "what it forked lives on";
    InstanceLock next(paths.lockFile);
    EXPECT_TRUE(next.TryAcquire()) << "the lock stays with what the holder forked";
    ::kill(forked, SIGKILL);
}

TEST_F(Startup, InstalledAndOfferedStates)
{
    const fs::path install = fs::path(root.Path()) / "game";
    fs::create_directories(install);
    EXPECT_FALSE(IsInstalled(paths.registryFolder));
    WriteGameString(paths.registryFolder, "InstallDir", install.string());
    std::ofstream(install / "install.log") << "x\n";
    // A registered install folder with only a log in it does not count as installed; the
    // uninstaller file is what turns the check true.
    EXPECT_FALSE(IsInstalled(paths.registryFolder));
    std::ofstream(install / Setup::kUninstaller) << "u";
    EXPECT_TRUE(IsInstalled(paths.registryFolder));

    struct Case {
        std::string bytes;
        bool all;
    };
    // Sixteen bytes of 1 count as all offered. Fifteen bytes, or sixteen ending in 2, do not; a
    // seventeenth byte of 1 still counts.
    const Case cases[] = {{std::string(16, '\1'), true}, {std::string(15, '\1'), false},
                          {std::string(15, '\1') + '\2', false}, {std::string(17, '\1'), true}};
    for (const Case &c : cases) {
        std::ofstream(install / "addinstf.bin", std::ios::binary | std::ios::trunc) << c.bytes;
        EXPECT_EQ(AllAdditionalOffered(install), c.all) << c.bytes.size();
    }
    fs::remove(install / "addinstf.bin");
    // A missing addinstf.bin reads as not all offered.
    EXPECT_FALSE(AllAdditionalOffered(install));
}

} // namespace
} // namespace installer
