/*
 * Tests RemoveBelow and ExistsBelow on a real temporary tree whose links point outside the root,
 * then checks the entry-name rules. The table of removals runs in order against one tree, so each
 * case finds the tree as the cases before it left it. Afterwards the file outside must still hold
 * its text. A chain of folders deeper than PATH_MAX then shows that names are reached one folder
 * at a time.
 */
#include "files/beneath.h"
#include "files/entrynames.h"

#include "testsupport/tempdir.h"

#include <gtest/gtest.h>

#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace files {
namespace {

namespace fs = std::filesystem;

TEST(Beneath, RemovesThroughHandlesAndNeverThroughALink)
{
    testsupport::TempDir dir{"beneath"};
    const fs::path root = fs::path(dir.Path()) / "game";
    const fs::path outside = fs::path(dir.Path()) / "outside";
    fs::create_directories(root / "real");
    fs::create_directories(root / "kept");
    fs::create_directories(outside);
    std::ofstream(outside / "victim.txt") << "keep";
    std::ofstream(root / "real/file.txt") << "x";
    fs::create_directory_symlink(outside, root / "mysaves");
    fs::create_symlink(outside / "victim.txt", root / "alias.txt");
    fs::create_directory_symlink(outside, root / "was a folder");
    std::ofstream(root / "kept/file.txt") << "x";
    const std::optional<FileDescriptor> folder = OpenFolder(root.string());
    ASSERT_TRUE(folder);

    struct Case {
        const char *name;
        bool folderOnly;
        Removal removal;
        size_t link;
    };
    // Order matters here: real/file.txt is refused as a folder and then removed as a file before
    // "real" is removed as a folder, and the links go last, removed as links.
    const Case cases[] = {
        {"mysaves/victim.txt", false, Removal::ThroughLink, 0},
        {"real/../../outside/victim.txt", false, Removal::Kept, 0}, // no part leaves the folder
        {"real/missing.txt", false, Removal::Missing, 0},
        {"real/file.txt/deeper", false, Removal::Missing, 0},
        {"real", false, Removal::Kept, 0},
        {"real/file.txt", true, Removal::Kept, 0}, // a file where a folder was
        {"was a folder", true, Removal::ThroughLink, 0},
        {"real/file.txt", false, Removal::Removed, 0},
        {"real", true, Removal::Removed, 0},
        {"alias.txt", false, Removal::Removed, 0},
        {"mysaves", false, Removal::Removed, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const RemovalResult result = RemoveBelow(folder->Get(), EntryNameParts(c.name), c.folderOnly);
        EXPECT_EQ(result.removal, c.removal);
        if (c.removal == Removal::ThroughLink) {
            // Each ThroughLink case here expects link 0, and in both of them the link is the first
            // part of the name.
            EXPECT_EQ(result.link, c.link);
        }
    }
    // The outside file still holding its text shows that no removal went through a link.
    EXPECT_EQ(testsupport::TempDir::ReadFile(outside / "victim.txt"), "keep");
    EXPECT_TRUE(fs::exists(root / "kept/file.txt"));

    // Deeper than PATH_MAX: reached one folder at a time.
    std::vector<std::string> deep;
    {
        std::optional<FileDescriptor> at = OpenFolder(root.string());
        const std::string part(200, 'p');
        for (int i = 0; i < 30; ++i) {
            ASSERT_EQ(::mkdirat(at->Get(), part.c_str(), 0755), 0);
            // Each folder is opened from its parent's descriptor, so no long path string is ever
            // formed.
            at = FileDescriptor(::openat(at->Get(), part.c_str(), O_RDONLY | O_DIRECTORY));
            deep.push_back(part);
        }
    }
    // 30 parts of 200 bytes plus a separator each make 6030 bytes, beyond PATH_MAX.
    ASSERT_GT(deep.size() * 201, static_cast<size_t>(PATH_MAX));
    EXPECT_TRUE(ExistsBelow(folder->Get(), deep));
    // Folders are removed from the deepest up, one level per call, each as a folder.
    for (; !deep.empty(); deep.pop_back())
        EXPECT_EQ(RemoveBelow(folder->Get(), deep, true).removal, Removal::Removed);
}

TEST(EntryNames, SafeNamesAndTargets)
{
    EXPECT_TRUE(IsSafeEntryName("a/b.txt"));
    EXPECT_TRUE(IsSafeEntryName("a..b"));
    EXPECT_FALSE(IsSafeEntryName(""));
    EXPECT_FALSE(IsSafeEntryName("\\a"));
    EXPECT_FALSE(IsSafeEntryName("d:a"));
    EXPECT_FALSE(IsSafeEntryName("a/../../b"));
    EXPECT_FALSE(IsSafeEntryName("a\nb"));
    // Backslashes count as separators, and "." and empty parts are dropped.
    EXPECT_EQ(EntryNameParts("a\\b/./c//d"), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_TRUE(IsSafeLinkTarget("a/b/link", "../c"));
    // From a/link, two ".." steps climb above the root.
    EXPECT_FALSE(IsSafeLinkTarget("a/link", "../../c"));
    EXPECT_FALSE(IsSafeLinkTarget("link", "./../c"));
}

} // namespace
} // namespace files
