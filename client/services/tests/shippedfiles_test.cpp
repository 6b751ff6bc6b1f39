// The shipped files' copies in the data folder: new releases reach copies the user left alone,
// and what the user changed stays.
#include "services/shippedfiles.h"

#include "testsupport/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace Kestrune {
namespace {

using testsupport::TempDir;

class ShippedFiles : public ::testing::Test {
protected:
    void Ship(const std::string &name, const std::string &text) { tmp.Write("share/" + name, text); }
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

} // namespace
} // namespace Kestrune
