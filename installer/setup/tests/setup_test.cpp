#include "installer/stringtable.h"
#include "installer/testsupport/machine.h"
#include "rar4writer.h"
#include "registry/registry.h"
#include "setup/desktopentry.h"
#include "setup/installations.h"
#include "setup/installkeys.h"
#include "setup/messageboxes.h"
#include "setup/record.h"
#include "setup/setup.h"
#include "setup/notices.h"
#include "setup/startup.h"
#include "testsupport/inchild.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <tuple>

namespace installer {
namespace {

namespace fs = std::filesystem;

using test::ReadAll;
using test::ScriptedRunner;
using test::TestName;
using test::WriteFile;

const std::string kCore(150000, 'c');
const std::string kMusic = "la la la";

// The machine with a disk of two: a core package and, on the second disk, the music.
struct SetupTest : test::Machine {
    fs::path games = fs::path(root.Path()) / "games";
    std::string extraStrings;

    void SetUp() override
    {
        test::Machine::SetUp();
        install = games / "Tesselund";
        paths.restartCommand = {"restart-for-test"};
        fs::create_directories(games);
        fs::create_directories(disk / "Packages");
        fs::create_directories(disk / "Music");
        WriteFile(disk / "Disk1", "");
        WriteFile(disk / "uninstall", "uninstaller");
        ASSERT_TRUE(rar4::WriteArchive((disk / "Packages/core.rar").string(),
                                       {{"Data", "", rar4::Entry::Directory}, {"Data\\core.dat", kCore}, {"readme.txt", "read me"}}));
        ASSERT_TRUE(rar4::WriteArchive((disk / "settingsLow.pak").string(), {{"Data\\settings.ini", "low"}}));
    }

    // The second disk goes in when its prompt is answered yes.
    void SecondDiskOnPrompt()
    {
        runner.onBox = [this](const ScriptedRunner::Call &call) {
            if (call.arguments.at(3).ends_with(" Disk2") && runner.answers.front() == 1) {
                WriteFile(disk / "Disk2", "");
                ASSERT_TRUE(rar4::WriteArchive((disk / "Music/music.rar").string(), {{"Music\\theme.ogg", kMusic}}));
            }
        };
    }

    void Make(const std::string &packages = "PATH_SOURCE0\tDisk1:Packages\\core.rar 150007\n"
                                            "PATH_SOURCE5\tDisk2:Music\\music.rar 8\n")
    {
        const std::string text = "STR_APP_TITLE\tTesselund Setup\nSTR_YES\tYes\nSTR_NO\tNo\nSTR_OK\tOK\n"
                                 "MSG_INSERT_DISK\tPlease insert the disk\nMSG_WRONG_PATH\tWrong folder\n"
                                 "MSG_MB\tMB\nMSG_OUT_OF_SPACE1\tNeeds\nMSG_OUT_OF_SPACE2\tbut only\n"
                                 "MSG_OUT_OF_SPACE3\tare free.\nINT_SPACE_NEED\t1\n"
                                 "PATH_MAIN_EXECUTABLE\tTesselund\nPATH_GAME_EXE\tTesselund\n"
                                 "PATH_GAME_DIR\tOrrindale\\Tesselund\nPATH_README\treadme.txt\n"
                                 "URL_HOMEPAGE\thttps://tesselund.example.org/\nSTR_VERSION_STRING\t1.0.0\n"
                                 "TXT_GAME_ICON_DESCR\tTesselund\nTXT_README_ICON_DESCR\tTesselund readme\n"
                                 "TXT_SITE_ICON_DESCR\tTesselund on the web\nTXT_UNINSTALL_ICON_DESCR\tUninstall Tesselund\n" +
                                 packages + extraStrings;
        WriteFile(disk / "strings.txt", text);
        MakeSetup(disk / "strings.txt");
    }
    std::optional<std::string> Value(registry::Hive hive, const char *key, const char *name)
    {
        return GameValue(hive, key, name);
    }
    // The worker's run, as the installer makes it.
    void Extract()
    {
        ASSERT_TRUE(setup->StartInstall());
        setup->InstallThread();
    }
    // No shortcut of the game's on the desktop: the user's own file is all there is.
    bool DesktopHoldsTheUsersFileAlone() const
    {
        std::vector<std::string> names;
        for (const auto &item : fs::directory_iterator(paths.desktopFolder))
            names.push_back(item.path().filename().string());
        return names == std::vector<std::string>{"mine.txt"};
    }
};

TEST_F(SetupTest, TwoDisksInstallIdenticalFilesAndFinish)
{
    Make();
    SecondDiskOnPrompt();
    runner.answers = {1};
    Extract();
    EXPECT_THAT(host.errors, ::testing::IsEmpty());
    ASSERT_THAT(host.events, ::testing::ElementsAre("progress", "quality"));
    EXPECT_EQ(ReadAll(install / "Data/core.dat"), kCore);
    EXPECT_EQ(ReadAll(install / "Music/theme.ogg"), kMusic);
    EXPECT_EQ(ReadAll(install / "Tesselund"), "#!/bin/sh\n");
    EXPECT_FLOAT_EQ(host.progress.back(), 1.0f) << "the callback sizes sum to the packages' size";
    EXPECT_EQ(runner.Boxes().at(0).arguments.at(3), "Please insert the disk Disk2");

    ASSERT_TRUE(setup->ExtractPackage((disk / "settingsLow.pak").string()));
    setup->FinishInstall();
    EXPECT_THAT(host.errors, ::testing::IsEmpty());
    EXPECT_EQ(host.endCode, 0);

    const std::string menu = (paths.menuFolder / "Orrindale").string();
    const std::string folder = install.string();
    EXPECT_EQ(ReadAll(install / "install.log"),
              folder + "/Tesselund\n" + folder + "/\nData\nData/core.dat\nreadme.txt\n" + folder + "/\nMusic\nMusic/theme.ogg\n" +
                  folder + "/\nData/settings.ini\n" + (home / "Desktop/Tesselund.desktop").string() + "\n" + menu + "/\n" +
                  menu + "/Tesselund/\n" + folder + "/uninstall\n" + menu + "/Tesselund/Tesselund.desktop\n" + menu +
                  "/Tesselund/Tesselund readme.desktop\n" + menu + "/Tesselund/Tesselund on the web.desktop\n" + menu +
                  "/Tesselund/Uninstall Tesselund.desktop\naddinstf.bin\nuninstall\n" +
                  // and last, the installation's mark, as its record keeps it
                  InstallLogMarkLine(ReadRecord(RecordFile(registryFolder, folder))->mark.value_or("")) + "\n");
    const char *game = kGameKey;
    const char *uninstall = kUninstallKey;
    EXPECT_EQ(Value(registry::Hive::CurrentUser, game, "InstallDir"), folder);
    EXPECT_EQ(Value(registry::Hive::CurrentUser, game, "VersionString"), "1.0.0");
    EXPECT_EQ(Value(registry::Hive::LocalMachine, uninstall, "DisplayName"), "Tesselund");
    EXPECT_EQ(Value(registry::Hive::LocalMachine, uninstall, "UninstallString"), folder + "/uninstall");
    EXPECT_EQ(ReadAll(menu + "/Tesselund/Tesselund.desktop"),
              "[Desktop Entry]\nType=Application\nName=Tesselund\nExec=\"" + folder + "/Tesselund\"\nPath=" + folder +
                  "\nTerminal=false\nIcon=applications-games\nCategories=Game;\n");
    EXPECT_EQ(ReadAll(menu + "/Tesselund/Tesselund readme.desktop"),
              "[Desktop Entry]\nType=Application\nName=Tesselund readme\nExec=xdg-open \"" + folder +
                  "/readme.txt\"\nPath=" + folder + "\nTerminal=false\nIcon=text-x-generic\nCategories=Game;\n");
    // A web address is an application too: the menus list only those by category.
    EXPECT_EQ(ReadAll(menu + "/Tesselund/Tesselund on the web.desktop"),
              "[Desktop Entry]\nType=Application\nName=Tesselund on the web\nExec=xdg-open "
              "\"https://tesselund.example.org/\"\nPath=" + folder + "\nTerminal=false\nIcon=web-browser\nCategories=Game;\n");
    EXPECT_EQ(ReadAll(install / "addinstf.bin"), std::string(16, '\1'));
    // The disk program starts again once the lock is free.
    EXPECT_EQ(host.events.back(), "lock released");
    EXPECT_EQ(runner.calls.back().program, (disk / "installer").string());
    EXPECT_FALSE(runner.calls.back().wait);
}

TEST_F(SetupTest, WithoutDesktopIconNoDesktopShortcut)
{
    Make("PATH_SOURCE0\tDisk1:Packages\\core.rar 150007\n");
    setup->SetDesktopIcon(false);
    Extract();
    setup->FinishInstall();
    EXPECT_TRUE(DesktopHoldsTheUsersFileAlone());
    EXPECT_THAT(ReadAll(install / "install.log"), ::testing::Not(::testing::HasSubstr("Desktop")));
}

struct RollBackCase {
    const char *what;
    std::function<void(SetupTest &)> arrange;
    bool errorShown;
};

// The state before, with files of the user's own beside and inside the install folder.
class RollBack : public SetupTest, public ::testing::WithParamInterface<RollBackCase> {};

TEST_P(RollBack, RestoresExactlyTheStateBefore)
{
    const RollBackCase &c = GetParam();
    WriteFile(install / "saves/slot1.sav", "my game");
    WriteFile(install / "Data/mine.txt", "my notes");
    WriteFile(fs::path(root.Path()) / "sentinel.txt", "keep");
    c.arrange(*this);
    const auto before = test::SnapshotOf(root.Path());
    Extract();
    EXPECT_EQ(test::SnapshotOf(root.Path()), before);
    EXPECT_EQ(host.events.back(), "sounds released");
    EXPECT_EQ(host.events.at(host.events.size() - 2), "install menu");
    EXPECT_EQ(!host.errors.empty(), c.errorShown) << ::testing::PrintToString(host.errors);
    EXPECT_FALSE(host.endCode.has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Setup, RollBack,
    ::testing::Values(
        RollBackCase{"disk 2 refused",
                     [](SetupTest &t) {
                         t.Make();
                         t.runner.answers = {0};
                     },
                     false},
        RollBackCase{"cancel while extracting",
                     [](SetupTest &t) {
                         t.Make();
                         t.host.onProgress = [&t](float f) {
                             if (f > 0.1f)
                                 t.flags.cancel = true;
                         };
                     },
                     false},
        RollBackCase{"hostile names",
                     [](SetupTest &t) {
                         ASSERT_TRUE(rar4::WriteArchive((t.disk / "Packages/evil.rar").string(),
                                                        {{"new.txt", "x"}, {"..\\..\\sentinel.txt", "evil"}}));
                         t.Make("PATH_SOURCE0\tDisk1:Packages\\core.rar 150007\nPATH_SOURCE1\tDisk1:Packages\\evil.rar 5\n");
                     },
                     true},
        RollBackCase{"link out of the folder",
                     [](SetupTest &t) {
                         ASSERT_TRUE(rar4::WriteArchive((t.disk / "Packages/evil.rar").string(),
                                                        {{"up", "../..", rar4::Entry::Symlink}, {"up/sentinel.txt", "evil"}}));
                         t.Make("PATH_SOURCE0\tDisk1:Packages\\evil.rar 4\n");
                     },
                     true},
        RollBackCase{"bad CRC",
                     [](SetupTest &t) {
                         ASSERT_TRUE(rar4::WriteArchive((t.disk / "Packages/bad.rar").string(),
                                                        {{"Data/a.txt", "fine"}, {"Data/b.txt", "broken", rar4::Entry::File, true}}));
                         t.Make("PATH_SOURCE0\tDisk1:Packages\\core.rar 150007\nPATH_SOURCE1\tDisk1:Packages\\bad.rar 10\n");
                     },
                     true},
        RollBackCase{"truncated package",
                     [](SetupTest &t) {
                         const std::vector<rar4::Entry> entries{{"big.bin", std::string(9000, 'b')}};
                         ASSERT_TRUE(rar4::WriteArchive((t.disk / "Packages/cut.rar").string(), entries,
                                                        rar4::Archive(entries).size() - 4000));
                         t.Make("PATH_SOURCE0\tDisk1:Packages\\core.rar 150007\nPATH_SOURCE1\tDisk1:Packages\\cut.rar 9000\n");
                     },
                     true},
        RollBackCase{"package missing",
                     [](SetupTest &t) { t.Make("PATH_SOURCE0\tDisk1:Packages\\core.rar 150007\nPATH_SOURCE1\tDisk1:none.rar 1\n"); },
                     true}),
    [](const ::testing::TestParamInfo<RollBackCase> &info) { return TestName(info.param.what); });

// A log in the folder chosen that another program appends to while the run goes, then the second
// disk refused: the run takes back what it made, but a log that someone else changed since the run
// wrote it stays as it is, the appended line with it.
TEST_F(SetupTest, ALogChangedDuringTheRunStaysAsItIsWhenTheRunIsTakenBack)
{
    const fs::path log = install / "install.log";
    WriteFile(log, "my notes\n");
    auto before = test::SnapshotOf(install);
    Make();
    std::string changed;
    runner.onBox = [&](const ScriptedRunner::Call &call) {
        if (!call.arguments.at(3).ends_with(" Disk2"))
            return;
        std::ofstream(log, std::ios::app) << "a line of the other program's\n";
        changed = ReadAll(log);
    };
    runner.answers = {0};
    Extract();
    ASSERT_THAT(changed, ::testing::EndsWith("a line of the other program's\n"));
    EXPECT_EQ(ReadAll(log), changed);
    auto after = test::SnapshotOf(install);
    after.erase("install.log");
    before.erase("install.log");
    EXPECT_EQ(after, before) << "no file of the game is left";
}

// A log in the folder chosen that the run did not make (another program's, one edited on another
// system, one with another installation's mark): a run taken back, wherever it stops, leaves it as
// it found it, byte for byte. The run marks it only as it begins to write the game's files.
struct FoundLogCase {
    const char *what;
    std::function<void(SetupTest &)> run; // to where the run is taken back
};

void PrintTo(const FoundLogCase &c, std::ostream *out) { *out << c.what; }

class FoundLog : public SetupTest, public ::testing::WithParamInterface<std::tuple<FoundLogCase, std::string>> {};

TEST_P(FoundLog, IsLeftAsItWasByARunTakenBack)
{
    const auto &[c, text] = GetParam();
    const fs::path log = install / "install.log";
    WriteFile(log, text);
    ASSERT_EQ(::chmod(log.c_str(), 0640), 0);
    const auto before = test::SnapshotOf(install);
    c.run(*this);
    EXPECT_EQ(ReadAll(log), text);
    struct stat info {};
    ASSERT_EQ(::stat(log.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(test::SnapshotOf(install), before) << "no file of the game is left";
}

const FoundLogCase kFoundLogRuns[] = {
    {"the first disk refused",
     [](SetupTest &t) {
         t.Make();
         fs::remove(t.disk / "cd1");
         t.runner.answers = {0};
         EXPECT_FALSE(t.setup->StartInstall());
     }},
    {"the second disk refused",
     [](SetupTest &t) {
         t.Make();
         t.runner.answers = {0};
         t.Extract();
     }},
    {"cancelled while extracting",
     [](SetupTest &t) {
         t.Make();
         t.host.onProgress = [&t](float f) {
             if (f > 0.1f)
                 t.flags.cancel = true;
         };
         t.Extract();
     }},
    {"a damaged package",
     [](SetupTest &t) {
         ASSERT_TRUE(rar4::WriteArchive((t.disk / "Packages/bad.rar").string(),
                                        {{"Data/a.txt", "fine"}, {"Data/b.txt", "broken", rar4::Entry::File, true}}));
         t.Make("PATH_SOURCE0\tDisk1:Packages\\core.rar 150007\nPATH_SOURCE1\tDisk1:Packages\\bad.rar 10\n");
         t.Extract();
     }},
    // The finishing wrote the log anew (the settings come after it).
    {"the settings cannot be written",
     [](SetupTest &t) {
         fs::create_directories(t.registryFolder / "HKEY_LOCAL_MACHINE.reg");
         t.Make("PATH_SOURCE0\tDisk1:Packages\\core.rar 150007\n");
         t.Extract();
         ASSERT_TRUE(t.setup->ExtractPackage((t.disk / "settingsLow.pak").string()));
         t.setup->FinishInstall();
         EXPECT_FALSE(t.host.endCode.has_value());
         fs::remove(t.registryFolder / "HKEY_LOCAL_MACHINE.reg");
     }},
    {"killed, then taken back by the next start",
     [](SetupTest &t) {
         ASSERT_TRUE(t.InstallElsewhere(t.install, 5).killed);
         EXPECT_NE(ReadAll(t.install / "install.log").find("installation\t"), std::string::npos) << "marked";
         (void)Installations(t.paths).TakeBackUnfinishedRuns();
     }},
};

INSTANTIATE_TEST_SUITE_P(
    Setup, FoundLog,
    ::testing::Combine(::testing::ValuesIn(kFoundLogRuns),
                       ::testing::Values(std::string("saves/slot1.sav\r\nmy notes\r\n"), std::string("my notes"),
                                         std::string(),
                                         "Data/old.dat\ninstallation\t" + std::string(32, 'a') + "\n")),
    [](const auto &info) {
        const std::string &text = std::get<1>(info.param);
        const char *log = text.empty()                               ? "an empty log"
                          : text.find('\r') != std::string::npos      ? "a log with carriage returns"
                          : text.find('\t') != std::string::npos      ? "a log with another mark"
                                                                       : "a log without its last line feed";
        return TestName(std::get<0>(info.param).what) + "_" + TestName(log);
    });

// A log larger than any the installer writes is not read: it stays as it is, and the run stops
// with one box that names it.
TEST_F(SetupTest, ALogTooLargeToReadStaysAsItIs)
{
    const fs::path log = install / "install.log";
    WriteFile(log, "mine");
    fs::resize_file(log, (64u << 20) + 1); // sparse: no time spent writing it
    const auto before = test::SnapshotOf(games, [&log](const fs::path &path) { return path == log; });
    Make();
    EXPECT_FALSE(setup->StartInstall());
    ASSERT_EQ(host.errors.size(), 1u) << ::testing::PrintToString(host.errors);
    EXPECT_THAT(host.errors[0], ::testing::HasSubstr(log.string()));
    EXPECT_EQ(fs::file_size(log), (64u << 20) + 1);
    std::string start(4, '\0');
    std::ifstream(log, std::ios::binary).read(start.data(), 4);
    EXPECT_EQ(start, "mine");
    EXPECT_EQ(test::SnapshotOf(games, [&log](const fs::path &path) { return path == log; }), before);
}

struct TakenCase {
    const char *what;
    // Puts it at `at`; errno's value where it could not.
    std::function<int(const fs::path &at)> make;
};

void PrintTo(const TakenCase &c, std::ostream *os) { *os << c.what; }

int Made(int result) { return result == 0 ? 0 : errno; }

// The kind and identity of what stands at `path`: itself, not what a link there leads to.
std::string WhatStands(const fs::path &path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) != 0 ? "nothing" : std::to_string(info.st_mode) + " " + std::to_string(info.st_ino);
}

// A reinstall where the user put something else than a file at the name of one of the game's files
// (a pipe, a socket, a device, a link, a folder): the worker ends at once with one box that names
// it, takes its run back, and leaves it as it was, with the earlier installation's other files.
// The run goes in a process of its own, waited for no longer than a generous deadline.
class NameTakenAtReinstall : public SetupTest, public ::testing::WithParamInterface<TakenCase> {};

TEST_P(NameTakenAtReinstall, OneBoxNamesItAndItStays)
{
    Make("PATH_SOURCE0\tDisk1:Packages\\core.rar 150007\n");
    ASSERT_TRUE(Install());
    const fs::path at = install / "Data/core.dat";
    fs::remove(at);
    if (const int error = GetParam().make(at); error != 0) {
        if (error == EPERM)
            GTEST_SKIP() << "a device node needs the right to make one (CI runs as root)";
        FAIL() << std::strerror(error);
    }
    const std::string before = WhatStands(at);

    Make("PATH_SOURCE0\tDisk1:Packages\\core.rar 150007\n");
    const std::optional<std::string> said = testsupport::InChildWithin([this] {
        if (!setup->StartInstall())
            return std::string("not started");
        setup->InstallThread();
        std::string text;
        for (const std::string &error : host.errors)
            text += "box: " + error + "\n";
        return text + "then: " + host.events.at(host.events.size() - 2) + ", " + host.events.back();
    });
    ASSERT_TRUE(said.has_value()) << "the worker waited for ever";
    EXPECT_EQ(*said, "box: " + std::string(notices::kNameTaken.english) + "\n" + at.string() +
                         "\nthen: install menu, sounds released");
    EXPECT_EQ(WhatStands(at), before);
    EXPECT_EQ(ReadAll(install / "readme.txt"), "read me");
    EXPECT_TRUE(fs::exists(install / "install.log"));
}

INSTANTIATE_TEST_SUITE_P(
    Setup, NameTakenAtReinstall,
    ::testing::Values(TakenCase{"a pipe", [](const fs::path &at) { return Made(::mkfifo(at.c_str(), 0644)); }},
                      TakenCase{"a socket", [](const fs::path &at) { return Made(::mknod(at.c_str(), S_IFSOCK | 0644, 0)); }},
                      // /dev/null's numbers: the package's bytes would vanish into it.
                      TakenCase{"a character device",
                                [](const fs::path &at) { return Made(::mknod(at.c_str(), S_IFCHR | 0666, makedev(1, 3))); }},
                      TakenCase{"a link", [](const fs::path &at) { return Made(::symlink("../readme.txt", at.c_str())); }},
                      TakenCase{"a folder", [](const fs::path &at) { return Made(::mkdir(at.c_str(), 0755)); }}),
    [](const ::testing::TestParamInfo<TakenCase> &info) { return TestName(info.param.what); });

TEST_F(SetupTest, FreshInstallFolderIsRemovedOnRollBack)
{
    install = games / "new/Tesselund";
    Make();
    runner.answers = {0};
    Extract();
    EXPECT_FALSE(fs::exists(games / "new"));
    EXPECT_TRUE(fs::exists(games));
}

TEST_F(SetupTest, FailedSettingsPackageNeverReportsSuccess)
{
    Make("PATH_SOURCE0\tDisk1:Packages\\core.rar 150007\n");
    Extract();
    ASSERT_EQ(host.events.back(), "quality");
    EXPECT_FALSE(setup->ExtractPackage((disk / "settingsHigh.pak").string()));
    setup->FinishInstall();
    EXPECT_FALSE(host.endCode.has_value());
    EXPECT_FALSE(fs::exists(install));
    EXPECT_FALSE(Value(registry::Hive::CurrentUser, kGameKey, "InstallDir"));
    EXPECT_EQ(host.events.at(host.events.size() - 2), "install menu");
}

TEST_F(SetupTest, MissingUninstallerFailsTheFinishing)
{
    Make("PATH_SOURCE0\tDisk1:Packages\\core.rar 150007\n");
    fs::remove(disk / "uninstall");
    Extract();
    setup->FinishInstall();
    EXPECT_FALSE(host.endCode.has_value());
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_THAT(host.errors[0], ::testing::HasSubstr("uninstall"));
    EXPECT_FALSE(fs::exists(install));
    EXPECT_TRUE(DesktopHoldsTheUsersFileAlone());
    EXPECT_FALSE(fs::exists(paths.menuFolder / "Orrindale"));
}

TEST_F(SetupTest, OutOfSpaceBoxHasItsLayoutAndNothingChanges)
{
    extraStrings = "INT_SPACE_NEED\t2000000000\n";
    Make();
    install = games / "new";
    setup->SetInstallFolder(install.string());
    EXPECT_FALSE(setup->StartInstall());
    EXPECT_FALSE(fs::exists(install));
    const auto box = runner.Boxes();
    ASSERT_EQ(box.size(), 1u);
    // Other programs change the free space meanwhile: the shortfall is whatever it was.
    EXPECT_THAT(box[0].arguments,
                ::testing::ElementsAre("1", "Tesselund Setup", "(60,12,268,18)",
                                       ::testing::MatchesRegex("Needs 2000000000 MB but only [0-9]+ are free\\."),
                                       "(8,70,376,64)", "OK", "(140,170,110,17)", "", "(0,0,0,0)"));
    EXPECT_TRUE(box[0].program == (disk / "MsgBox").string());
}

TEST_F(SetupTest, BoxLayouts)
{
    Make();
    EXPECT_THAT(MessageBoxes::Arguments(MessageBoxes::Box::Question, strings, "Sure?"),
                ::testing::ElementsAre("2", "Tesselund Setup", "(60,12,268,18)", "Sure?", "(8,70,376,32)", "Yes",
                                       "(74,170,110,17)", "No", "(204,170,110,17)"));
    EXPECT_THAT(MessageBoxes::Arguments(MessageBoxes::Box::Ok, strings, "Done"),
                ::testing::ElementsAre("1", "Tesselund Setup", "(60,12,268,18)", "Done", "(8,70,376,32)", "OK",
                                       "(185,170,25,17)", "OK", "(185,170,25,17)"));
    runner.answers = {1, 0, 7, 3, 3};
    EXPECT_TRUE(boxes->AskYesNo("a"));
    EXPECT_FALSE(boxes->AskYesNo("b"));
    EXPECT_FALSE(boxes->AskYesNo("c")) << "only the first button is yes";
    EXPECT_FALSE(boxes->AskYesNo("d")) << "a question the display did not show";
    EXPECT_TRUE(boxes->AskYesNo("e", MessageBoxes::Unshown::Yes)) << "a disk prompt the display did not show";

    // The program's own boxes: an OK box of its title, OK where the strings have none yet; a box
    // that cannot be started is the caller's to say.
    runner.answers = {1, std::nullopt};
    EXPECT_TRUE(boxes->ShowOwnBox("Installation", "The package cannot be read."));
    const StringTable none;
    MessageBoxes before(runner, none, disk.string(), [this](const std::string &message) { host.ReportError(message); });
    EXPECT_FALSE(before.ShowOwnBox("Installation", "No strings."));
    const auto shown = runner.Boxes();
    ASSERT_EQ(shown.size(), 7u);
    EXPECT_THAT(shown[5].arguments,
                ::testing::ElementsAre("1", "Installation", "(60,12,268,18)", "The package cannot be read.",
                                       "(8,70,376,32)", "OK", "(185,170,25,17)", "OK", "(185,170,25,17)"));
    EXPECT_EQ(shown[6].arguments.at(5), "OK");
    EXPECT_EQ(shown[6].arguments.at(7), "OK");
    EXPECT_TRUE(host.errors.empty());
}

// A disk prompt whose box the display did not show (its window manager never mapped it within the
// box's limit) looks for the disk again, as a yes does: a no would take back every file of the
// disks before. Each such prompt has waited the box's limit.
TEST_F(SetupTest, ADiskPromptTheDisplayDidNotShowLooksForTheDiskAgain)
{
    Make();
    runner.answers = {3, 3};
    runner.onBox = [this](const ScriptedRunner::Call &) {
        if (runner.Boxes().size() == 2) {
            WriteFile(disk / "Disk2", "");
            ASSERT_TRUE(rar4::WriteArchive((disk / "Music/music.rar").string(), {{"Music\\theme.ogg", kMusic}}));
        }
    };
    Extract();
    EXPECT_EQ(runner.Boxes().size(), 2u);
    EXPECT_TRUE(flags.extractionFinished);
    EXPECT_EQ(ReadAll(install / "Data/core.dat"), kCore) << "the first disk's files stay";
    EXPECT_EQ(ReadAll(install / "Music/theme.ogg"), kMusic);
}

TEST_F(SetupTest, NoMessageBoxProgramGivesOneErrorInsteadOfAnEndlessPrompt)
{
    Make();
    fs::remove(disk / "cd1");
    runner.answers = {std::nullopt};
    EXPECT_FALSE(setup->StartInstall());
    EXPECT_EQ(runner.Boxes().size(), 1u);
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_THAT(host.errors[0], ::testing::HasSubstr("MsgBox"));
}

TEST_F(SetupTest, WrongFolderIsRefused)
{
    Make();
    setup->SetInstallFolder("relative/folder");
    EXPECT_FALSE(setup->StartInstall());
    EXPECT_EQ(runner.Boxes().at(0).arguments.at(3), "Wrong folder");
}

TEST_F(SetupTest, AdditionalInstallationAnsweredNoIsNeverOfferedAgain)
{
    extraStrings = "PATH_ADD_INSTALL_0\tEditor\\setup\nMSG_CONFIRM_ADD_INSTALL_0\tInstall the editor?\n"
                   "PATH_ADD_INSTALL_3\tTools\\tool\n";
    Make("PATH_SOURCE0\tDisk1:Packages\\core.rar 150007\n");
    Extract();
    runner.answers = {0};
    setup->FinishInstall();
    ASSERT_EQ(runner.Boxes().size(), 1u);
    EXPECT_EQ(runner.Boxes()[0].arguments.at(3), "Install the editor?");
    // Program 3 has no question: it runs, from the disk program's folder, and the finishing waits.
    const auto &tool = runner.calls.at(runner.calls.size() - 2);
    EXPECT_EQ(tool.program, (disk / "Tools/tool").string());
    EXPECT_TRUE(tool.wait);
    EXPECT_EQ(ReadAll(install / "addinstf.bin"), std::string(16, '\1'));

    // The resume after a restart offers nothing again.
    runner.calls.clear();
    flags.additionalInstall = true;
    flags.extractionFinished = true;
    setup->FinishInstall();
    EXPECT_TRUE(runner.Boxes().empty());
}

// The finishing asked for again, as a Continue clicked again would: while its own question is open,
// or after it ended. The run is finished once: no error, one question, the game installed and its
// record whole. (A second finishing used to write to the run's record after its end had closed it:
// "Bad file descriptor", and the run taken back.)
struct FinishAgainCase {
    const char *what;
    bool whileItsQuestionIsOpen;
};

class FinishAgain : public SetupTest, public ::testing::WithParamInterface<FinishAgainCase> {};

TEST_P(FinishAgain, TheRunIsFinishedOnce)
{
    const FinishAgainCase &c = GetParam();
    extraStrings = "PATH_ADD_INSTALL_0\tEditor\\setup\nMSG_CONFIRM_ADD_INSTALL_0\tInstall the editor?\n";
    Make("PATH_SOURCE0\tDisk1:Packages\\core.rar 150007\n");
    Extract();
    ASSERT_TRUE(setup->ExtractPackage((disk / "settingsLow.pak").string()));
    if (c.whileItsQuestionIsOpen)
        runner.onBox = [this](const ScriptedRunner::Call &) { setup->FinishInstall(); };
    setup->FinishInstall();
    const std::string log = ReadAll(install / "install.log");
    if (!c.whileItsQuestionIsOpen)
        setup->FinishInstall();
    EXPECT_THAT(host.errors, ::testing::IsEmpty());
    EXPECT_EQ(runner.Boxes().size(), 1u);
    EXPECT_EQ(host.endCode, 0);
    EXPECT_THAT(host.events, ::testing::Not(::testing::Contains("install menu")));
    EXPECT_EQ(ReadAll(install / "install.log"), log);
    EXPECT_THAT(log, ::testing::HasSubstr("Data/settings.ini\n"));
    const std::optional<Record> record = ReadRecord(RecordFile(registryFolder, install.string()));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->runs.size(), 1u);
    EXPECT_TRUE(record->Installed());
    EXPECT_EQ(Value(registry::Hive::CurrentUser, kGameKey, "InstallDir"), install.string());
}

INSTANTIATE_TEST_SUITE_P(Setup, FinishAgain,
                         ::testing::Values(FinishAgainCase{"entered again from its question", true},
                                           FinishAgainCase{"started again after it ended", false}),
                         [](const ::testing::TestParamInfo<FinishAgainCase> &info) { return TestName(info.param.what); });

// A run killed while an offer's question is open: the offer was not made, so the resume after the
// next log-on makes it.
TEST_F(SetupTest, AnOfferCutShortByAKillComesAgain)
{
    extraStrings = "PATH_ADD_INSTALL_0\tEditor\\setup\nMSG_CONFIRM_ADD_INSTALL_0\tInstall the editor?\n";
    Make("PATH_SOURCE0\tDisk1:Packages\\core.rar 150007\n");
    Extract();
    const pid_t child = ::fork();
    if (child == 0) {
        runner.onBox = [](const ScriptedRunner::Call &) { ::raise(SIGKILL); };
        setup->FinishInstall();
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(ReadAll(install / "addinstf.bin"), std::string(16, '\0'));
    EXPECT_TRUE(fs::exists(paths.autostartFolder / kAutostartName)) << "the resume is still to come";

    flags.additionalInstall = true;
    flags.extractionFinished = true;
    runner.answers = {0};
    setup->FinishInstall();
    ASSERT_EQ(runner.Boxes().size(), 1u);
    EXPECT_EQ(runner.Boxes()[0].arguments.at(3), "Install the editor?");
    EXPECT_EQ(ReadAll(install / "addinstf.bin"), std::string(16, '\1'));
    EXPECT_FALSE(fs::exists(paths.autostartFolder / kAutostartName));
}

// A log-off while the first run's offers were open, and the resume after the next log-on: what
// went missing meanwhile is made again, what the disk now names is added, and the first run's log
// and record stay whole, with the additions after them.
TEST_F(SetupTest, ResumedRunMakesAgainWhatIsMissingAndAppendsToTheLog)
{
    extraStrings = "PATH_ADD_INSTALL_0\tEditor\\setup\nMSG_CONFIRM_ADD_INSTALL_0\tInstall the editor?\n"
                   "PATH_ADD_INSTALL_1\tTools\\tool\n";
    Make("PATH_SOURCE0\tDisk1:Packages\\core.rar 150007\n");
    Extract();
    runner.onBox = [this](const ScriptedRunner::Call &) { flags.shutDown = true; };
    setup->FinishInstall();
    const std::string firstLog = ReadAll(install / "install.log");
    ASSERT_EQ(ReadAll(install / "addinstf.bin"), std::string(1, '\1') + std::string(15, '\0'));
    const fs::path menu = paths.menuFolder / "Orrindale/Tesselund";
    fs::remove(home / "Desktop/Tesselund.desktop");
    fs::remove(menu / "Tesselund.desktop");
    fs::remove(install / "uninstall");
    WriteFile(disk / "uninstall", "uninstaller 2");

    // The next log-on: a new process, the disk's strings now naming a manual too, which the user
    // has put into the folder meanwhile.
    extraStrings += "PATH_MANUAL\tmanual.pdf\nTXT_MANUAL_ICON_DESCR\tTesselund manual\n";
    WriteFile(install / "manual.pdf", "%PDF-1.4\n");
    Make("PATH_SOURCE0\tDisk1:Packages\\core.rar 150007\n");
    setup->SetInstallFolder("");
    runner = {};
    flags.shutDown = false;
    flags.additionalInstall = true;
    flags.extractionFinished = true;
    setup->FinishInstall();

    EXPECT_THAT(host.errors, ::testing::IsEmpty());
    EXPECT_EQ(host.endCode, 0);
    EXPECT_TRUE(fs::exists(home / "Desktop/Tesselund.desktop")) << "the first run chose the desktop icon";
    EXPECT_TRUE(fs::exists(menu / "Tesselund.desktop"));
    EXPECT_EQ(ReadAll(install / "uninstall"), "uninstaller 2");
    // The new entry after the first run's, and the installation's mark last, as before.
    const std::string markLine = InstallLogMarkLine(ReadRecord(RecordFile(registryFolder, install.string()))->mark.value_or("")) + "\n";
    ASSERT_TRUE(firstLog.ends_with(markLine));
    EXPECT_EQ(ReadAll(install / "install.log"), firstLog.substr(0, firstLog.size() - markLine.size()) +
                                                    (menu / "Tesselund manual.desktop").string() + "\n" + markLine);
    const auto record = ReadRecord(RecordFile(registryFolder, install.string()));
    ASSERT_TRUE(record.has_value());
    ASSERT_EQ(record->runs.size(), 2u);
    EXPECT_TRUE(record->runs[1].finished);
    EXPECT_THAT(record->runs[1].entries, ::testing::Contains(::testing::Field(&RecordEntry::path,
                                                                             (menu / "Tesselund manual.desktop").string())))
        << "the uninstaller's to take";
    // Only the open offer is made again.
    EXPECT_TRUE(runner.Boxes().empty());
    EXPECT_EQ(runner.calls.at(0).program, (disk / "Tools/tool").string());
    EXPECT_EQ(ReadAll(install / "addinstf.bin"), std::string(16, '\1'));
}

TEST_F(SetupTest, ResumedRunKeepsTheFirstRunsDesktopChoice)
{
    extraStrings = "PATH_ADD_INSTALL_0\tTools\\tool\n";
    Make("PATH_SOURCE0\tDisk1:Packages\\core.rar 150007\n");
    setup->SetDesktopIcon(false);
    Extract();
    setup->FinishInstall();
    const std::string firstLog = ReadAll(install / "install.log");
    fs::remove(install / "addinstf.bin");

    Make("PATH_SOURCE0\tDisk1:Packages\\core.rar 150007\n");
    flags.additionalInstall = true;
    flags.extractionFinished = true;
    setup->FinishInstall();
    EXPECT_TRUE(DesktopHoldsTheUsersFileAlone());
    EXPECT_EQ(ReadAll(install / "install.log"), firstLog);
    EXPECT_THAT(host.events, ::testing::Not(::testing::Contains(::testing::StartsWith("notice "))));
}

TEST_F(SetupTest, ForcedRestartRunsTheConfirmedCommand)
{
    extraStrings = "INT_FORCEREBOOT\t1\nMSG_FORCEREBOOT\tThe computer will now restart.\n"
                   "MSG_FORCEREBOOT_QUESTION\tRestart it now?\n";
    Make("PATH_SOURCE0\tDisk1:Packages\\core.rar 150007\n");
    Extract();
    runner.answers = {1};
    setup->FinishInstall();
    ASSERT_GE(runner.calls.size(), 2u);
    // A question, answered with Yes or No, on No at first: Return alone ends no program of the user's.
    EXPECT_THAT(runner.Boxes().back().arguments,
                ::testing::ElementsAre("2", ::testing::_, ::testing::_, "The computer will now restart. Restart it now?",
                                       ::testing::_, "Yes", ::testing::_, "No", ::testing::_, "2"));
    EXPECT_EQ(runner.calls.back().program, "restart-for-test");
    EXPECT_EQ(host.endCode, 0);
}

TEST_F(SetupTest, ForcedRestartAnsweredNoRestartsNothing)
{
    // A disk written for the notice box alone still gets a question.
    extraStrings = "INT_FORCEREBOOT\t1\nMSG_FORCEREBOOT\tThe computer will now restart.\n";
    Make("PATH_SOURCE0\tDisk1:Packages\\core.rar 150007\n");
    Extract();
    runner.answers = {0};
    setup->FinishInstall();
    EXPECT_EQ(runner.Boxes().back().arguments.at(3), "The computer will now restart. Restart the computer now?");
    for (const auto &call : runner.calls)
        EXPECT_NE(call.program, "restart-for-test");
    // No restart under way: the disk program starts again.
    EXPECT_EQ(runner.calls.back().program, (disk / "installer").string());
}

// Every entry is one the desktop's menus take, with its category and picture, and one that opens
// something: a document the disk names but the installation lacks gets none.
TEST_F(SetupTest, MenuEntriesValidateAndOpenOnlyWhatTheInstallationHas)
{
    if (std::system("desktop-file-validate --help > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "desktop-file-validate is missing (Debian: desktop-file-utils)";
    ASSERT_TRUE(rar4::WriteArchive((disk / "Packages/docs.rar").string(),
                                   {{"register.html", "<p>register</p>"}, {"Art", "", rar4::Entry::Directory},
                                    {"Art/tesselund.png", "\x89PNG picture"}}));
    extraStrings = "PATH_GAME_ICON\tArt\\tesselund.png\nPATH_GAME_REGISTER\tregister.html\nPATH_MANUAL\tManual\\manual.pdf\n"
                   "TXT_REGISTER_ICON_DESCR\tRegister Tesselund\nTXT_MANUAL_ICON_DESCR\tTesselund manual\n"
                   "URL_SPONSOR_HOMEPAGE\thttps://orrindale.example.org/?a=1&b=%20\n"
                   "TXT_SPONSOR_SITE_ICON_DESCR\tOrrindale on the web\n";
    Make("PATH_SOURCE0\tDisk1:Packages\\core.rar 150007\nPATH_SOURCE1\tDisk1:Packages\\docs.rar 30\n");
    Extract();
    setup->FinishInstall();
    ASSERT_EQ(host.endCode, 0) << ::testing::PrintToString(host.errors);

    const fs::path menu = paths.menuFolder / "Orrindale/Tesselund";
    const fs::path icon = install / "Art/tesselund.png";
    std::vector<fs::path> entries{home / "Desktop/Tesselund.desktop"};
    for (const auto &entry : fs::directory_iterator(menu))
        entries.push_back(entry.path());
    std::sort(entries.begin() + 1, entries.end());
    EXPECT_EQ(entries, (std::vector<fs::path>{home / "Desktop/Tesselund.desktop", menu / "Orrindale on the web.desktop",
                                              menu / "Register Tesselund.desktop", menu / "Tesselund on the web.desktop",
                                              menu / "Tesselund readme.desktop", menu / "Tesselund.desktop",
                                              menu / "Uninstall Tesselund.desktop"}))
        << "no entry for the manual the installation lacks";
    EXPECT_THAT(ReadAll(install / "install.log"), ::testing::Not(::testing::HasSubstr("manual")));
    for (const fs::path &entry : entries) {
        SCOPED_TRACE(entry.string());
        const std::string text = ReadAll(entry);
        EXPECT_THAT(text, ::testing::HasSubstr("\nCategories=Game;\n"));
        EXPECT_THAT(text, ::testing::ContainsRegex("\nIcon=[^\n]+\n"));
        const std::string validate = "desktop-file-validate '" + entry.string() + "' > '" + root.Path() + "/validate' 2>&1";
        EXPECT_EQ(std::system(validate.c_str()), 0) << ReadAll(fs::path(root.Path()) / "validate") << text;
    }
    EXPECT_THAT(ReadAll(menu / "Tesselund.desktop"), ::testing::HasSubstr("\nIcon=" + icon.string() + "\n"));
    EXPECT_THAT(ReadAll(home / "Desktop/Tesselund.desktop"), ::testing::HasSubstr("\nIcon=" + icon.string() + "\n"));
    EXPECT_THAT(ReadAll(menu / "Register Tesselund.desktop"), ::testing::HasSubstr("\nIcon=text-html\n"));
    EXPECT_THAT(ReadAll(menu / "Orrindale on the web.desktop"),
                ::testing::HasSubstr("\nExec=xdg-open \"https://orrindale.example.org/?a=1&b=%%20\"\n"));
}

// Told in the disk's language, or in English by a disk without the text.
TEST_F(SetupTest, MissingDesktopFolderIsToldNotSkipped)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", "The desktop folder does not exist, so no shortcut was put on the desktop:"},
        {"MSG_NO_DESKTOP_FOLDER\tLe dossier du bureau n'existe pas :\n", "Le dossier du bureau n'existe pas :"}};
    for (const auto &[line, text] : cases) {
        SCOPED_TRACE(text);
        extraStrings = line;
        Make("PATH_SOURCE0\tDisk1:Packages\\core.rar 150007\n");
        fs::remove_all(install);
        fs::remove_all(home / "Desktop");
        host = {};
        Extract();
        setup->FinishInstall();
        EXPECT_EQ(host.endCode, 0) << "the rest of the installation goes on";
        EXPECT_THAT(host.events, ::testing::Contains("notice " + text + "\n" + (home / "Desktop").string()));
        EXPECT_FALSE(fs::exists(home / "Desktop"));
    }
}

TEST(DesktopEntry, QuotesTheTarget)
{
    EXPECT_EQ(DesktopEntry({"/g/a \"b\" $c%", "N\nx", "/g/i\\c"}, "/g"),
              "[Desktop Entry]\nType=Application\nName=N\\nx\nExec=xdg-open \"/g/a \\\\\"b\\\\\" \\\\$c%%\"\nPath=/g\nTerminal=false\n"
              "Icon=/g/i\\\\c\nCategories=Game;\n");
}

} // namespace
} // namespace installer
