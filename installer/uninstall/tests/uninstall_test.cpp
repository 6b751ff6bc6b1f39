/*
 * Checks that uninstalling takes away only what an installation put down. The first test builds a
 * disk in a temporary tree (marker files, a RAR archive, a string table), runs a full Setup
 * through StartInstall, InstallThread and FinishInstall, and adds a user file during the run. It
 * then uninstalls and compares a snapshot of the tree with the one taken before installing. The
 * second test gives a folder a log but no record and expects NoRecord with the tree unchanged.
 */
#include "uninstall/uninstall.h"

#include "installer/stringtable.h"
#include "installer/testsupport/machine.h"
#include "rar4writer.h"
#include "setup/messageboxes.h"
#include "setup/setup.h"
#include "testsupport/tempdir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

namespace uninstall {
namespace {

namespace fs = std::filesystem;

using installer::test::SnapshotOf;
using installer::test::WriteFile;

std::map<std::string, std::string> Snapshot(const fs::path &root)
{
    // The predicate matches any path whose text contains "/registry", such as home/registry, where
    // SetupPaths puts the settings.
    return SnapshotOf(root, [](const fs::path &path) { return path.string().find("/registry") != std::string::npos; });
}

TEST(Uninstall, RemovesExactlyWhatWasInstalled)
{
    testsupport::TempDir root{"uninstall"};
    const fs::path disk = fs::path(root.Path()) / "disk";
    const fs::path home = fs::path(root.Path()) / "home";
    const fs::path install = fs::path(root.Path()) / "games/Tesselund";
    WriteFile(disk / "cd1", "");
    WriteFile(disk / "Disk1", "");
    WriteFile(disk / "Tesselund", "game");
    WriteFile(disk / "uninstall", "uninstaller");
    fs::create_directories(home / "Desktop");
    fs::create_directories(home / "applications");
    // The user's own files, beside the game and inside its folder.
    WriteFile(fs::path(root.Path()) / "games/other/keep.txt", "keep");
    ASSERT_TRUE(rar4::WriteArchive((disk / "core.rar").string(),
                                   {{"Data/a.dat", "a"}, {"Data/Sub/b.dat", "b"}, {"readme.txt", "r"}}));
    // Each line is a key, a tab and its value. The disk's marker files (cd1, Disk1) and the
    // executables (Tesselund, uninstall) written above are the names these values refer to.
    WriteFile(disk / "strings.txt", "PATH_SOURCE0\tDisk1:core.rar 3\nPATH_MAIN_EXECUTABLE\tTesselund\n"
                                    "PATH_GAME_EXE\tTesselund\nPATH_GAME_DIR\tTesselund\nTXT_GAME_ICON_DESCR\tTesselund\n"
                                    "TXT_UNINSTALL_ICON_DESCR\tUninstall\n");
    const auto before = Snapshot(root.Path());

    installer::StringTable strings;
    ASSERT_TRUE(strings.Load((disk / "strings.txt").string()));
    installer::test::ScriptedRunner runner;
    installer::test::RecordingHost host;
    installer::WorkerFlags flags;
    installer::MessageBoxes boxes(runner, strings, disk.string(), {});
    // The first four members are the registry, applications, desktop and autostart folders, and
    // the sixth is home; the rest stay empty.
    installer::SetupPaths paths{home / "registry", home / "applications", home / "Desktop", home / "config/autostart",
                                {}, home, {}, {}};
    installer::Setup setup(host, flags, strings, boxes, runner, paths);
    setup.SetStartFolder(disk.string());
    setup.SetInstallFolder(install.string());
    ASSERT_TRUE(setup.StartInstall());
    setup.InstallThread();
    // A file the user adds to the game's folder after the installation.
    WriteFile(install / "Data/Sub/mine.sav", "my save");
    setup.FinishInstall();
    ASSERT_THAT(host.errors, ::testing::IsEmpty());
    ASSERT_TRUE(fs::exists(install / "install.log"));
    ASSERT_TRUE(fs::exists(home / "Desktop/Tesselund.desktop"));

    const Result result = Uninstall(install, paths);
    EXPECT_EQ(result.outcome, Result::Outcome::Removed);
    EXPECT_THAT(result.refused, ::testing::IsEmpty());
    auto after = Snapshot(root.Path());
    // Snapshot keys are paths relative to the root. mine.sav and the three folders above it remain
    // because the user's file keeps them non-empty; once they are erased, the tree must equal the
    // one before installing.
    EXPECT_EQ(after.erase("games/Tesselund/Data/Sub/mine.sav"), 1u);
    EXPECT_EQ(after.erase("games/Tesselund/Data/Sub"), 1u);
    EXPECT_EQ(after.erase("games/Tesselund/Data"), 1u);
    EXPECT_EQ(after.erase("games/Tesselund"), 1u);
    EXPECT_EQ(after, before);
}

// A log alone cannot tell the game's files from the user's: without the installation's record
// nothing is taken, whatever the log names.
TEST(Uninstall, WithoutARecordNothingIsRemoved)
{
    testsupport::TempDir root{"uninstall"};
    const fs::path install = fs::path(root.Path()) / "game";
    const fs::path sentinel = fs::path(root.Path()) / "sentinel.txt";
    WriteFile(sentinel, "keep");
    WriteFile(install / "file.txt", "x");
    // The log names a path that climbs out of the folder, an absolute path outside it, and a file
    // inside it; none may be removed.
    WriteFile(install / "install.log", "../sentinel.txt\n" + sentinel.string() + "\nfile.txt\n");
    const auto before = Snapshot(root.Path());
    installer::SetupPaths paths;
    // Only the registry and home folders are set; no record exists under registryFolder.
    paths.registryFolder = fs::path(root.Path()) / "registry";
    paths.homeFolder = root.Path();
    const Result result = Uninstall(install, paths);
    EXPECT_EQ(result.outcome, Result::Outcome::NoRecord);
    EXPECT_EQ(Snapshot(root.Path()), before);
}

} // namespace
} // namespace uninstall
