// Whose game a folder holds when a run into it finds a log that carries an installation's mark:
// this user's installation whose record was lost (the run takes the game over), a live
// installation whose log was copied there (the run is a new installation of its own), an
// installation moved there (its record joins this one only when the run finishes; a run that does
// not finish leaves it as it was), or another user's (no run at all). `uninstall` then removes what
// it says.
#include "installer/testsupport/machine.h"
#include "rar4writer.h"
#include "setup/installkeys.h"
#include "setup/record.h"

#include <gmock/gmock.h>

#include <unistd.h>

namespace installer {
namespace {

namespace fs = std::filesystem;
using namespace test;

// ---------------------------------------------------------------------------------------------
// The records lost with a settings folder reset, the game kept: a run into its folder takes the
// game over, once it goes on past its checks, and `uninstall` removes all of it.

enum class AfterTheLoss { InstalledAgain, InstalledAgainTwice, CutAtTheSecondDisk, RefusedAtTheFirstDisk };

struct LostCase {
    const char *what;
    AfterTheLoss run;
};

class LostRecord : public Machine, public ::testing::WithParamInterface<LostCase> {};

TEST_P(LostRecord, IsTakenOverByTheRunThatGoesOn)
{
    const LostCase &c = GetParam();
    const auto before = Snapshot();
    ASSERT_TRUE(InstallElsewhere(install).complete);
    for (const fs::path &record : RecordFiles())
        fs::remove(record);
    const auto withTheGame = Snapshot();
    switch (c.run) {
    case AfterTheLoss::InstalledAgain:
        ASSERT_TRUE(InstallElsewhere(install).complete);
        break;
    case AfterTheLoss::InstalledAgainTwice:
        ASSERT_TRUE(InstallElsewhere(install).complete);
        ASSERT_TRUE(InstallElsewhere(install).complete);
        break;
    case AfterTheLoss::CutAtTheSecondDisk:
        // The second disk never comes: the run goes back, the game it took over stays its own.
    {
        ASSERT_TRUE(rar4::WriteArchive((disk / "music.rar").string(), {{"Music/theme.ogg", "la"}}));
        const auto game = SnapshotOf(install);
        Make("PATH_SOURCE1\tcd2:music.rar 2\n");
        EXPECT_FALSE(Install());
        EXPECT_EQ(SnapshotOf(install), game) << "the game's folder";
        break;
    }
    case AfterTheLoss::RefusedAtTheFirstDisk:
        // Nothing is written before the run goes on: the game stays as the loss left it.
        fs::rename(disk / "cd1", disk / "cd1.away");
        Make();
        EXPECT_FALSE(setup->StartInstall());
        fs::rename(disk / "cd1.away", disk / "cd1");
        EXPECT_EQ(Snapshot(), withTheGame);
        EXPECT_EQ(RunUninstall(install), 1);
        EXPECT_THAT(TakeStderr(), ::testing::HasSubstr("There is no record of an installation"));
        return;
    }
    EXPECT_THAT(RecordFiles(), ::testing::ElementsAre(RecordFile(registryFolder, install.string())));
    EXPECT_EQ(RunUninstall(install), 0);
    EXPECT_EQ(TakeStderr(), "uninstall: Tesselund is gone.\n") << "one message, nothing left";
    EXPECT_FALSE(fs::exists(install));
    EXPECT_TRUE(ShortcutFiles().empty());
    CheckTheSettingsAreGone();
    EXPECT_EQ(Snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(Machine, LostRecord,
                         ::testing::Values(LostCase{"installed again", AfterTheLoss::InstalledAgain},
                                           LostCase{"installed again twice", AfterTheLoss::InstalledAgainTwice},
                                           LostCase{"a run cut at the second disk", AfterTheLoss::CutAtTheSecondDisk},
                                           LostCase{"a run refused at the first disk",
                                                    AfterTheLoss::RefusedAtTheFirstDisk}),
                         [](const ::testing::TestParamInfo<LostCase> &info) { return TestName(info.param.what); });

// ---------------------------------------------------------------------------------------------
// A live installation's log copied into an empty folder: the run there is a new installation of
// its own, its uninstall removes what it made and says so, and the first one stays installed.

TEST_F(Machine, ACopiedLogMakesANewInstallationThatGoesWhole)
{
    const auto first = Snapshot();
    ASSERT_TRUE(InstallElsewhere(install).complete);
    const fs::path copy = home / "Games/Second";
    fs::create_directories(copy);
    fs::copy_file(install / "install.log", copy / "install.log");
    const auto before = Snapshot();
    ASSERT_TRUE(InstallElsewhere(copy).complete);
    EXPECT_EQ(RecordFiles().size(), 2u);

    EXPECT_EQ(RunUninstall(copy), 0);
    const std::string said = TakeStderr();
    EXPECT_THAT(said, ::testing::EndsWith("uninstall: Tesselund is gone.\n")) << "the shortcuts stay the first one's";
    EXPECT_THAT(said, ::testing::Not(::testing::HasSubstr("another installation of Tesselund")));
    auto after = before;
    after.erase("Games/Second/install.log"); // the new installation's from its finish on
    EXPECT_EQ(Snapshot(), after);
    EXPECT_TRUE(Installed(install));
    EXPECT_EQ(RunUninstall(install), 0);
    EXPECT_THAT(TakeStderr(), ::testing::HasSubstr("Tesselund is gone."));
    // The folder the copy was put in is the user's, and so is the one above it now.
    fs::remove(copy);
    fs::remove(copy.parent_path());
    CheckTheSettingsAreGone();
    EXPECT_EQ(Snapshot(), first);
}

// ---------------------------------------------------------------------------------------------
// Two users and one shared folder: the second user's run is refused before it writes anything,
// naming the folder, and the first user's uninstall takes the whole game.

TEST_F(Machine, AFolderWhoseLogAnotherUserOwnsIsRefusedBeforeAnythingIsWritten)
{
    const fs::path shared = fs::path(root.Path()) / "shared/Tesselund";
    ASSERT_TRUE(InstallElsewhere(shared).complete);
    // The first user's files, as that user's installation left them.
    constexpr uid_t kFirstUser = 65534;
    for (const auto &item : fs::recursive_directory_iterator(shared)) {
        if (::lchown(item.path().c_str(), kFirstUser, kFirstUser) != 0)
            GTEST_SKIP() << "the files cannot be given to another user here";
    }
    ASSERT_EQ(::lchown(shared.c_str(), kFirstUser, kFirstUser), 0);
    const auto theirs = SnapshotOf(shared);
    const fs::path firstHome = home;
    const SetupPaths firstPaths = paths;
    BecomeAnotherUser(fs::path(root.Path()) / "second user");
    const auto before = Snapshot();

    Make("", shared);
    EXPECT_FALSE(setup->StartInstall());
    const auto boxes = runner.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_THAT(boxes[0].arguments.at(3), ::testing::HasSubstr("another user"));
    EXPECT_THAT(boxes[0].arguments.at(3), ::testing::HasSubstr(shared.string()));
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(SnapshotOf(shared), theirs);

    home = firstHome;
    registryFolder = firstHome / ".config/kestrune";
    paths = firstPaths;
    EXPECT_EQ(RunUninstall(shared), 0);
    EXPECT_EQ(TakeStderr(), "uninstall: Tesselund is gone.\n");
    EXPECT_FALSE(fs::exists(shared));
}

// ---------------------------------------------------------------------------------------------
// A game moved to another folder, and a run there that does not go on (refused at the first disk,
// no space) or is taken back (the second disk refused): the moved installation stays as it was,
// its record and its settings; `uninstall` at the new place takes the whole game and every setting
// that names it, and the old place has no record.

enum class MovedRun { RefusedAtTheFirstDisk, NoSpace, CutAtTheSecondDisk };

struct MovedRunCase {
    const char *what;
    MovedRun run;
};

class MovedAndARunThere : public Machine, public ::testing::WithParamInterface<MovedRunCase> {};

TEST_P(MovedAndARunThere, TakenBackLeavesTheInstallationAsItWas)
{
    const MovedRunCase &c = GetParam();
    const auto before = Snapshot();
    ASSERT_TRUE(InstallElsewhere(install).complete);
    const fs::path moved = home / "Games/Moved";
    fs::rename(install, moved);
    const fs::path record = RecordFile(registryFolder, install.string());
    const std::string recordText = ReadAll(record);
    switch (c.run) {
    case MovedRun::RefusedAtTheFirstDisk:
        fs::rename(disk / "cd1", disk / "cd1.away");
        Make("", moved);
        EXPECT_FALSE(setup->StartInstall());
        fs::rename(disk / "cd1.away", disk / "cd1");
        break;
    case MovedRun::NoSpace:
        diskStrings = "INT_SPACE_NEED\t2000000000\n";
        Make("", moved);
        EXPECT_FALSE(setup->StartInstall());
        break;
    case MovedRun::CutAtTheSecondDisk:
        ASSERT_TRUE(rar4::WriteArchive((disk / "music.rar").string(), {{"Music/theme.ogg", "la"}}));
        Make("PATH_SOURCE1\tcd2:music.rar 2\n", moved);
        EXPECT_FALSE(Install());
        break;
    }
    EXPECT_THAT(RecordFiles(), ::testing::ElementsAre(record));
    EXPECT_EQ(ReadAll(record), recordText);
    EXPECT_EQ(GameValue(registry::Hive::CurrentUser, kGameKey, "InstallDir"), install.string());

    EXPECT_EQ(RunUninstall(moved), 0);
    EXPECT_EQ(TakeStderr(), "uninstall: Tesselund is gone.\n");
    EXPECT_FALSE(fs::exists(moved));
    CheckTheSettingsAreGone();
    EXPECT_EQ(RunProgram(disk / "uninstall", {install.string()}), 1);
    EXPECT_THAT(TakeStderr(), ::testing::HasSubstr("There is no record of an installation"));
    EXPECT_EQ(Snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(Machine, MovedAndARunThere,
                         ::testing::Values(MovedRunCase{"refused at the first disk", MovedRun::RefusedAtTheFirstDisk},
                                           MovedRunCase{"without the space", MovedRun::NoSpace},
                                           MovedRunCase{"cut at the second disk", MovedRun::CutAtTheSecondDisk}),
                         [](const ::testing::TestParamInfo<MovedRunCase> &info) { return TestName(info.param.what); });

} // namespace
} // namespace installer
