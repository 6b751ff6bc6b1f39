// The shipped files' copies in the data folder: new releases reach copies the user left alone,
// and what the user changed stays.
#include "services/shippedfiles.h"

#include "testsupport/filesizelimit.h"
#include "testsupport/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace Kestrune {
namespace {

using testsupport::TempDir;

// A file shipped in `folder` below tmp: written there and named in the folder's list, as the
// build names what it ships.
void ShipIn(const TempDir &tmp, const std::string &folder, const std::string &name, const std::string &text)
{
    tmp.Write(folder + "/" + name, text);
    const std::string list = tmp / (folder + "/.shipped-files");
    const std::string listed = std::filesystem::exists(list) ? TempDir::ReadFile(list) : "";
    if (("\n" + listed).find("\n" + name + "\n") == std::string::npos)
        tmp.Write(folder + "/.shipped-files", listed + name + "\n");
}

// Every file below `folder`, by its path there, in order.
std::vector<std::string> FilesBelow(const std::string &folder)
{
    std::vector<std::string> files;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder))
        if (!entry.is_directory())
            files.push_back(std::filesystem::relative(entry.path(), folder).string());
    std::sort(files.begin(), files.end());
    return files;
}

class ShippedFiles : public ::testing::Test {
protected:
    void Ship(const std::string &name, const std::string &text) { ShipIn(tmp, "share", name, text); }
    std::string Copy(const std::string &name) { return TempDir::ReadFile(tmp.Path() + "/data/" + name); }
    std::vector<std::string> Update() { return UpdateShippedFiles(tmp.Path() + "/share", tmp.Path() + "/data"); }

    TempDir tmp{"shipped"};
};

TEST_F(ShippedFiles, ANewReleaseReachesCopiesTheUserLeftAlone)
{
    Ship("MyGames.xslt", "view 1");
    Ship("help/help.html", "help 1");
    EXPECT_TRUE(Update().empty());
    EXPECT_EQ(Copy("MyGames.xslt"), "view 1");
    EXPECT_EQ(Copy("help/help.html"), "help 1");

    Ship("MyGames.xslt", "view 2");
    Ship("help/help.html", "help 2");
    EXPECT_TRUE(Update().empty());
    EXPECT_EQ(Copy("MyGames.xslt"), "view 2");
    EXPECT_EQ(Copy("help/help.html"), "help 2");
}

TEST_F(ShippedFiles, WhatTheUserChangedStays)
{
    Ship("MyGames.xslt", "view 1");
    Update();
    tmp.Write("data/MyGames.xslt", "my own view");
    Ship("MyGames.xslt", "view 2");
    EXPECT_TRUE(Update().empty());
    EXPECT_EQ(Copy("MyGames.xslt"), "my own view");
    // Still the user's after the release after that.
    Ship("MyGames.xslt", "view 3");
    Update();
    EXPECT_EQ(Copy("MyGames.xslt"), "my own view");
}

// Only what the list names is shipped: a file beside it that the build did not put there is none
// of the program's, and an entry that leads out of the folder is refused and said.
TEST_F(ShippedFiles, OnlyTheFilesTheListNamesAreCopied)
{
    Ship("MyGames.xslt", "view 1");
    tmp.Write("share/notes.txt", "the user's");
    tmp.Write("secret.txt", "outside");
    tmp.Write("share/.shipped-files", TempDir::ReadFile(tmp / "share/.shipped-files") + "../secret.txt\n/etc/hostname\n");
    const auto failed = Update();
    EXPECT_EQ(failed, (std::vector<std::string>{tmp / "share/.shipped-files: \"../secret.txt\" is no file below the folder",
                                                tmp / "share/.shipped-files: \"/etc/hostname\" is no file below the folder"}));
    EXPECT_EQ(FilesBelow(tmp / "data"), (std::vector<std::string>{".shipped", "MyGames.xslt"}));
}

// Without its list the folder ships nothing: nothing is copied, and the list's absence is told.
TEST_F(ShippedFiles, AFolderWithoutItsListCopiesNothingAndSaysSo)
{
    Ship("MyGames.xslt", "view 1");
    std::filesystem::remove(tmp / "share/.shipped-files");
    EXPECT_EQ(Update(), (std::vector<std::string>{tmp / "share/.shipped-files: No such file or directory"}));
    EXPECT_FALSE(std::filesystem::exists(tmp / "data/MyGames.xslt"));
}

// Regression: installed for one user (cmake --install --prefix ~/.local), the shipped files' folder
// is the client's own folder, and every start copied all of it, Data and Patches included, into
// Data: 283, 500, 715, 930 files over four starts, a downloaded patch once more each time. Whatever
// the layout, only the shipped files are copied, and a second start copies nothing more.
struct LayoutCase {
    const char *name;
    const char *shipped; // the shipped files' folder, below tmp
    const char *own;     // the client's own folder: Data (its data folder) and Patches below it
};
void PrintTo(const LayoutCase &c, std::ostream *os) { *os << c.name; }

class Layout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Layout, OnlyTheShippedFilesAreCopiedAndOnlyOnce)
{
    const LayoutCase &c = GetParam();
    TempDir tmp{"shipped"};
    const std::string own = c.own;
    tmp.Write(own + "/Data/gamedata.xml", "<kst_gamedata/>");
    tmp.Write(own + "/Data/error.log", "logged");
    tmp.Write(own + "/Patches/Siege/patch-7.exe", std::string(64 * 1024, 'p'));
    ShipIn(tmp, c.shipped, "MyGames.xslt", "view 1");
    ShipIn(tmp, c.shipped, "images/offline.gif", "gif 1");
    tmp.Write(std::string(c.shipped) + "/notes.txt", "not shipped");

    const std::string data = tmp / (own + "/Data");
    const bool oneFolder = std::filesystem::equivalent(tmp / c.shipped, data);
    EXPECT_TRUE(UpdateShippedFiles(tmp / c.shipped, data).empty());
    const std::vector<std::string> first = FilesBelow(tmp.Path());
    EXPECT_EQ(FilesBelow(data),
              oneFolder ? (std::vector<std::string>{".shipped-files", "MyGames.xslt", "error.log", "gamedata.xml",
                                                    "images/offline.gif", "notes.txt"})
                        : (std::vector<std::string>{".shipped", "MyGames.xslt", "error.log", "gamedata.xml",
                                                    "images/offline.gif"}));
    EXPECT_TRUE(UpdateShippedFiles(tmp / c.shipped, data).empty());
    EXPECT_EQ(FilesBelow(tmp.Path()), first) << "the second start copied more";
}

INSTANTIATE_TEST_SUITE_P(
    ShippedFiles, Layout,
    ::testing::Values(LayoutCase{"TheClientsOwnFolderIsTheShippedOne", "local/share/kestrune", "local/share/kestrune"},
                      LayoutCase{"TheClientsOwnFolderLiesBelowTheShippedOne", "share", "share/user"},
                      LayoutCase{"TheShippedFolderIsTheDataFolder", "app/Data", "app"},
                      LayoutCase{"FoldersApart", "usr/share/kestrune", "home/.local/share/kestrune"}),
    [](const auto &info) { return std::string(info.param.name); });

// Copies an earlier version made without a record: one equal to the shipped file is taken as the
// program's from now on; one that differs may be the user's, and stays.
TEST_F(ShippedFiles, CopiesMadeBeforeTheRecordAreKeptUnlessEqual)
{
    Ship("MyGames.xslt", "view 1");
    Ship("VMCGames.xslt", "vmc 1");
    tmp.Write("data/MyGames.xslt", "view 1");
    tmp.Write("data/VMCGames.xslt", "edited long ago");
    Update();
    EXPECT_EQ(Copy("VMCGames.xslt"), "edited long ago");
    Ship("MyGames.xslt", "view 2");
    Ship("VMCGames.xslt", "vmc 2");
    Update();
    EXPECT_EQ(Copy("MyGames.xslt"), "view 2");
    EXPECT_EQ(Copy("VMCGames.xslt"), "edited long ago");
}

// A link in the data folder is never written through.
TEST_F(ShippedFiles, ALinkInPlaceOfACopyIsLeftAlone)
{
    Ship("MyGames.xslt", "view 1");
    tmp.Write("elsewhere.txt", "not ours");
    std::filesystem::create_directories(tmp.Path() + "/data");
    std::filesystem::create_symlink(tmp.Path() + "/elsewhere.txt", tmp.Path() + "/data/MyGames.xslt");
    Update();
    EXPECT_EQ(TempDir::ReadFile(tmp.Path() + "/elsewhere.txt"), "not ours");
}

// Regression: a folder of the data folder that was a link had the copies written into the folder
// it leads to.
TEST_F(ShippedFiles, ALinkInPlaceOfAFolderIsNotWrittenThrough)
{
    Ship("MyGames.xslt", "view 1");
    Ship("views/MyGames.xslt", "view 1");
    Ship("help/pages/help.html", "help 1");
    tmp.Folder("elsewhere");
    tmp.Folder("data/help");
    std::filesystem::create_directory_symlink(tmp.Path() + "/elsewhere", tmp.Path() + "/data/views");
    std::filesystem::create_directory_symlink(tmp.Path() + "/elsewhere", tmp.Path() + "/data/help/pages");
    EXPECT_TRUE(Update().empty()) << "a link is the user's, left alone";
    EXPECT_TRUE(std::filesystem::is_empty(tmp.Path() + "/elsewhere"));
    EXPECT_EQ(Copy("MyGames.xslt"), "view 1");

    // The data folder itself may be a link.
    std::filesystem::rename(tmp.Path() + "/data", tmp.Path() + "/real-data");
    std::filesystem::create_directory_symlink(tmp.Path() + "/real-data", tmp.Path() + "/data");
    Ship("MyGames.xslt", "view 2");
    EXPECT_TRUE(Update().empty());
    EXPECT_EQ(TempDir::ReadFile(tmp.Path() + "/real-data/MyGames.xslt"), "view 2");
    EXPECT_TRUE(std::filesystem::is_empty(tmp.Path() + "/elsewhere"));
}

// A copy whose write fails for real (cut short, then refused, as on a full disk) is reported and
// leaves the old copy whole, with no temporary file; the next update makes it.
TEST_F(ShippedFiles, ACopyThatCannotBeWrittenIsReportedAndKeepsTheOldOne)
{
    Ship("MyGames.xslt", "view 1");
    Update();
    const std::string big(256 * 1024, 'v');
    Ship("MyGames.xslt", big);
    const std::string said = testsupport::WithFileSizeLimit(64 * 1024, [&] {
        std::string joined;
        for (const auto &failure : Update())
            joined += failure + "\n";
        return joined;
    });
    EXPECT_EQ(said, tmp.Path() + "/data/MyGames.xslt: File too large\n");
    EXPECT_EQ(Copy("MyGames.xslt"), "view 1");
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(tmp.Path() + "/data"))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".shipped", "MyGames.xslt"}));

    EXPECT_TRUE(Update().empty());
    EXPECT_TRUE(Copy("MyGames.xslt") == big);
}

// Regression: an update killed while it wrote a copy (or its record) left its temporary file for
// good. The next update removes what a killed writer left, whether or not it writes that file again.
TEST_F(ShippedFiles, TheNextUpdateRemovesWhatAKilledOneLeft)
{
    Ship("MyGames.xslt", "view 1");
    Ship("images/offline.gif", "gif 1");
    EXPECT_TRUE(Update().empty());
    Ship("MyGames.xslt", "view 2");
    // As the atomic writer names its temporary files: "." + the name + ".tmp." + 12 hex digits.
    struct Case {
        const char *left;  // below the data folder
        bool removed;
    };
    const Case cases[] = {
        {".MyGames.xslt.tmp.0a1b2c3d4e5f", true},    // a copy the update writes again
        {"images/.offline.gif.tmp.5f4e3d2c1b0a", true}, // a copy already as shipped
        {"..shipped.tmp.00ff00ff00ff", true},        // the record
        {".MyGames.xslt.notes", false},              // not a writer's
        {".Other.xslt.tmp.0a1b2c3d4e5f", false},     // not a shipped file's
    };
    for (const auto &c : cases)
        tmp.Write(std::string("data/") + c.left, "half written");
    EXPECT_TRUE(Update().empty());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.left);
        EXPECT_EQ(std::filesystem::exists(tmp.Path() + "/data/" + c.left), !c.removed);
    }
    EXPECT_EQ(Copy("MyGames.xslt"), "view 2");
    EXPECT_EQ(Copy("images/offline.gif"), "gif 1");
}

} // namespace
} // namespace Kestrune
