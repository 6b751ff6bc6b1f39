/*
 * Checks TempDir: each object is a distinct, empty folder with a canonical path; Write and Folder
 * make the folders above what they create; WriteFile replaces a file's whole content and ReadFile
 * gives an empty string for a missing file; and the folder goes even when a test took permissions
 * away inside it.
 */
#include "testsupport/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

TEST(TempDir, EachIsAFreshEmptyFolder)
{
    const testsupport::TempDir first;
    const testsupport::TempDir second("other");
    EXPECT_NE(first.Path(), second.Path());
    for (const auto *temp : {&first, &second}) {
        EXPECT_TRUE(fs::is_directory(temp->Path()));
        EXPECT_TRUE(fs::is_empty(temp->Path()));
        EXPECT_EQ(fs::path(temp->Path()), fs::canonical(temp->Path()));
    }
    EXPECT_EQ(first / "a/b", first.Path() + "/a/b");
}

TEST(TempDir, WritesReadsAndMakesTheFoldersOnTheWay)
{
    const testsupport::TempDir temp;
    // The content holds a zero byte, so the check shows that Write and ReadFile keep the bytes
    // after it rather than stopping there.
    const std::string file = temp.Write("a/b/c.bin", std::string("x\0y", 3));
    EXPECT_EQ(file, temp / "a/b/c.bin");
    EXPECT_EQ(testsupport::TempDir::ReadFile(file), std::string("x\0y", 3));
    testsupport::TempDir::WriteFile(file, "z");
    EXPECT_EQ(testsupport::TempDir::ReadFile(file), "z") << "a write replaces the whole file";
    EXPECT_TRUE(fs::is_directory(temp.Folder("d/e")));
    EXPECT_EQ(temp.Write("empty"), temp / "empty");
    EXPECT_EQ(fs::file_size(temp / "empty"), 0u);
    EXPECT_EQ(testsupport::TempDir::ReadFile(temp / "missing"), "");
}

// Fault: a test that took the permissions of a folder away left the folder behind.
TEST(TempDir, GoesWithFoldersWithoutPermissions)
{
    std::string path;
    {
        const testsupport::TempDir temp;
        path = temp.Path();
        temp.Write("locked/inner/file", "x");
        // The link points at the folder that loses its permissions; the destructor changes no
        // permissions through a symlink, so only the real folders get theirs back.
        fs::create_symlink(temp / "locked", temp / "link");
        fs::permissions(temp / "locked/inner", fs::perms::none);
        fs::permissions(temp / "locked", fs::perms::none);
    }
    EXPECT_FALSE(fs::exists(path));
}
