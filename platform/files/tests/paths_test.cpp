/*
 * Tests the path helpers. ParsePath accepts drive, absolute Linux (as Z:) and UNC forms. It folds
 * "." and "..", with the drive root or the share as the floor, and rejects relative, drive-less
 * rooted, bad-letter and empty input. WindowsText writes a parse back out. DrivePath, IsUncPath,
 * NamesEqual and NameLess give the drive prefix, the UNC test, case-folded equality and listing
 * order.
 */
#include "files/paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

struct ParseCase {
    const char *path;
    std::optional<std::string> windows; // WindowsText of the parse, nothing when it must not parse
};

// "C:Games" is taken as rooted at C:\. "\\server\..\x" is rejected because ".." cannot stand in
// the share's place.
const ParseCase kParseCases[] = {
    {"C:\\Games\\Foo", "C:\\Games\\Foo"},
    {"c:/games/foo/", "C:\\games\\foo"},
    {"C:", "C:\\"},
    {"C:\\", "C:\\"},
    {"C:Games", "C:\\Games"},
    {"C:\\.\\Games\\.\\Foo\\..\\Bar", "C:\\Games\\Bar"},
    {"C:\\..\\..\\Windows", "C:\\Windows"}, // .. stops at the root
    {"/home/me/Games", "Z:\\home\\me\\Games"},
    {"/home/../../etc", "Z:\\etc"},
    {"\\\\server\\share\\dir\\", "\\\\server\\share\\dir"},
    {"//server/share", "\\\\server\\share"},
    {"\\\\server\\share\\..\\..\\x", "\\\\server\\share\\x"}, // .. stops at the share
    {"\\\\server", std::nullopt},
    {"\\\\server\\..\\x", std::nullopt},
    {"Games\\Foo", std::nullopt},
    {"\\Games", std::nullopt},
    {"1:\\x", std::nullopt},
    {"", std::nullopt},
};

} // namespace

TEST(Paths, ParseAndWriteBack)
{
    for (const auto &c : kParseCases) {
        SCOPED_TRACE(c.path);
        auto parsed = files::ParsePath(c.path);
        ASSERT_EQ(parsed.has_value(), c.windows.has_value());
        if (parsed) {
            EXPECT_EQ(files::WindowsText(*parsed), *c.windows);
        }
    }
    // The length 6 keeps the NUL inside the string, so the whole text including "b" must be
    // judged, not the "C:\a" before it.
    EXPECT_FALSE(files::ParsePath(std::string("C:\\a\0b", 6))) << "an embedded NUL must not cut the path short";
}

TEST(Paths, DrivePathAndUncTest)
{
    EXPECT_EQ(files::DrivePath("c:\\Games\\x"), "C:");
    EXPECT_EQ(files::DrivePath("\\\\Files\\Games\\Age"), "\\\\Files\\Games");
    EXPECT_EQ(files::DrivePath("/usr/bin"), "Z:");
    EXPECT_EQ(files::DrivePath("relative"), "");

    EXPECT_TRUE(files::IsUncPath("\\\\server\\share"));
    // A server without a share still counts as UNC here, although ParsePath rejects it.
    EXPECT_TRUE(files::IsUncPath("\\\\server"));
    // The literal is C:\\x, a drive path with a doubled separator, so it is not UNC.
    EXPECT_FALSE(files::IsUncPath("C:\\\\x"));
    EXPECT_FALSE(files::IsUncPath("\\x"));
}

TEST(Paths, CaseFoldingAndOrder)
{
    EXPECT_TRUE(files::NamesEqual("Setup.EXE", "setup.exe"));
    EXPECT_TRUE(files::NamesEqual("\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89")); // été / ÉTÉ
    // ÷ (C3 B7) and × (C3 97) differ by 0x20 in the last byte, just as é (C3 A9) and É (C3 89) do,
    // so folding must go by letters, not by that bit.
    EXPECT_FALSE(files::NamesEqual("\xC3\xB7", "\xC3\x97"));                 // ÷ is no letter
    EXPECT_FALSE(files::NamesEqual("a", "b"));

    // Upper-case order, as the Windows file system lists: "_" sorts after the letters.
    std::vector<std::string> names = {"_x", "b", "a.TXT", "Z", "A.txt", "10", "9"};
    std::sort(names.begin(), names.end(), [](auto &a, auto &b) { return files::NameLess(a, b); });
    // "10" before "9" is byte order, not numeric order. Comparing in upper case puts '_' (0x5F)
    // after 'Z' (0x5A), where lower case would put it before 'a' (0x61).
    EXPECT_EQ(names, (std::vector<std::string>{"10", "9", "A.txt", "a.TXT", "b", "Z", "_x"}));
}
