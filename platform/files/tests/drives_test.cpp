/*
 * Tests DriveTable in four ways: parsing a drive list string, reading the drive links of a Wine
 * dosdevices folder, choosing between those sources from an Environment, and mapping Linux paths
 * back to Windows paths. Letters lists a table's drive letters in the order the table holds them.
 * Every expected list is lower case and sorted and ends with z. The Windows strings in the mapping
 * test are upper case.
 */
#include "files/drives.h"

#include "testsupport/tempdir.h"
#include "zpath.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

std::string Letters(const files::DriveTable &table)
{
    std::string letters;
    for (const auto &drive : table.Drives())
        letters.push_back(drive.letter);
    return letters;
}

} // namespace

TEST(DriveTable, ParsesTheEnvironmentList)
{
    std::vector<std::string> problems;
    // Four entries are rejected: "x=/bad" has no colon, "cc:" has two letters, "e:" gives a
    // relative folder and "f:" gives none. That matches the four problems, so neither the empty
    // entry between ";;" nor the repeated c: counts as one. Spaces around an entry are dropped,
    // but the space inside "/media/cd rom" is kept.
    auto table = files::DriveTable::Parse(" c:=/srv/drive_c ; D:=/media/cd rom;;x=/bad;cc:=/bad;e:=relative;f:;"
                                          "z:=/elsewhere;c:=/srv/other",
                                          &problems);
    EXPECT_EQ(Letters(table), "cdz");
    EXPECT_EQ(table.Folder('c'), "/srv/other") << "a later entry for a letter wins";
    EXPECT_EQ(table.Folder('D'), "/media/cd rom");
    EXPECT_EQ(table.Folder('z'), "/") << "z: is the Linux root whatever the list says";
    EXPECT_EQ(table.Folder('e'), std::nullopt);
    EXPECT_EQ(problems.size(), 4u);
}

TEST(DriveTable, ReadsWineDosDevices)
{
    testsupport::TempDir tmp;
    tmp.Folder("prefix/drive_c/windows");
    tmp.Folder("media/cd");
    tmp.Folder("prefix/dosdevices");
    // A relative link is read against the dosdevices folder, so "../drive_c" becomes
    // prefix/drive_c.
    fs::create_directory_symlink("../drive_c", tmp / "prefix/dosdevices/c:");
    fs::create_directory_symlink(tmp / "media/cd", tmp / "prefix/dosdevices/D:");
    fs::create_directory_symlink(tmp / "media", tmp / "prefix/dosdevices/z:");
    // The "d::" and "com1" entries are device links, and the expected letters show that neither
    // becomes a drive.
    fs::create_symlink("/dev/sr0", tmp / "prefix/dosdevices/d::");
    fs::create_symlink("/dev/ttyS0", tmp / "prefix/dosdevices/com1");

    auto table = files::DriveTable::FromDosDevices(tmp / "prefix/dosdevices");
    EXPECT_EQ(Letters(table), "cdz");
    EXPECT_EQ(table.Folder('c'), tmp / "prefix/drive_c");
    EXPECT_EQ(table.Folder('d'), tmp / "media/cd");
    EXPECT_EQ(table.Folder('z'), "/");
}

TEST(DriveTable, EnvironmentChoosesItsSource)
{
    testsupport::TempDir tmp;
    tmp.Folder("home/.wine/drive_c");
    tmp.Folder("home/.wine/dosdevices");
    fs::create_directory_symlink("../drive_c", tmp / "home/.wine/dosdevices/c:");
    tmp.Folder("prefix/dosdevices");
    fs::create_directory_symlink("/", tmp / "prefix/dosdevices/y:");

    files::Environment environment;
    environment.home = tmp / "home";
    // With no prefix set, home/.wine is read.
    EXPECT_EQ(Letters(files::DriveTable::FromEnvironment(environment)), "cz") << "default prefix is ~/.wine";

    environment.winePrefix = tmp / "prefix";
    EXPECT_EQ(Letters(files::DriveTable::FromEnvironment(environment)), "yz");

    environment.drives = "e:=/mnt/e;bad";
    auto table = files::DriveTable::FromEnvironment(environment);
    EXPECT_EQ(Letters(table), "ez") << "$KESTRUNE_DRIVES replaces the Wine prefix";
    EXPECT_EQ(table.Problems().size(), 1u);

    // An empty environment still gives the root drive z.
    EXPECT_EQ(Letters(files::DriveTable::FromEnvironment(files::Environment{})), "z");
}

TEST(DriveTable, LinuxPathToWindows)
{
    testsupport::TempDir tmp;
    tmp.Folder("drive_c/Games/Foo");
    tmp.Folder("other");
    tmp.Folder("dosdevices");
    fs::create_directory_symlink("../drive_c", tmp / "dosdevices/c:");
    // d lies inside c's folder, and e shares c's folder. The cases expect C: there and never E:.
    files::DriveTable table({{'c', tmp / "drive_c"}, {'d', tmp / "drive_c/Games"}, {'e', tmp / "drive_c"}});

    struct Case {
        std::string linuxPath;
        std::string windows;
    };
    const Case cases[] = {
        {tmp / "drive_c", "C:\\"},
        {tmp / "drive_c/", "C:\\"},
        {tmp / "drive_c/Games", "D:\\"},          // the closest drive folder wins
        {tmp / "drive_c/Games/Foo", "D:\\Foo"},
        {tmp / "drive_c/Gamesx", "C:\\Gamesx"},   // a prefix of a name is no folder
        {tmp / "dosdevices/c:/Games/Foo", "D:\\Foo"}, // links are followed first
        {tmp / "drive_c/Games/../windows/New", "C:\\windows\\New"},
        {tmp / "other", ZPath(tmp / "other")},
        {"/", "Z:\\"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.linuxPath);
        EXPECT_EQ(table.WindowsPathOf(c.linuxPath), c.windows);
    }
}
