/*
 * Tests StringTable's loading of key and value lines from a file in a temporary folder. It covers
 * how lines split and how the encoding is chosen: a UTF-16 byte-order mark, else the code page a
 * LNG_CHARSET line names, else the fallback. It also checks that large files and long lines load
 * whole, and that a failed load reports why and leaves the table as it was. Each TEST_F gets a
 * fresh fixture, so no table or file carries over. DecimalValue's number reading is tested last.
 */
#include "installer/stringtable.h"

#include "installer/codepage.h"
#include "testsupport/tempdir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace installer {
namespace {

// Bytes of a little-endian UTF-16 file: the FF FE mark, then each code unit low byte first, so
// u"A" gives FF FE 41 00. Units go in one at a time, which lets a test write a lone surrogate.
std::string Utf16File(std::u16string_view text)
{
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

class StringTableTest : public testing::Test {
protected:
    std::string Write(const std::string &bytes) { return dir.Write("strings.txt", bytes); }
    testsupport::TempDir dir;
    StringTable table;
};

TEST_F(StringTableTest, SplitsLinesIntoKeysAndValues)
{
    // The expectations below show the split. The key ends at the first blank or tab, and the whole
    // run of blanks and tabs after it is skipped. The value runs to the line end, with its
    // carriage returns removed but its inner tabs and trailing blanks kept.
    const std::string file = "STR_OK\tOK\r\n"
                             "MSG_MB  \t Mo\n"
                             "STR_TAIL\tvalue with\tinner  blanks  \r\r\n"
                             "KEY_ONLY\n"
                             "KEY_BLANKS   \r\n"
                             "\n"
                             "# a note\n"
                             "NAME=value\n"
                             "TWICE first\n"
                             "Twice other case\n"
                             "TWICE second\n"
                             " leading separator\n"
                             "LAST no line end";
    ASSERT_TRUE(table.Load(Write(file)));
    struct Case {
        const char *key;
        const char *value;
    };
    // Get gives the empty string both for an empty value and for a missing key, so only Contains
    // below tells KEY_ONLY from MISSING.
    const Case cases[] = {
        {"STR_OK", "OK"},
        {"MSG_MB", "Mo"},
        {"STR_TAIL", "value with\tinner  blanks  "},
        {"KEY_ONLY", ""},
        {"KEY_BLANKS", ""},
        {"#", "a note"},            // no comment syntax: "#" is a key
        {"NAME=value", ""},         // "=" is no separator: all of it is the key
        {"NAME", ""},
        {"TWICE", "second"},        // the last line wins
        {"Twice", "other case"},    // keys are case-sensitive
        {"", "leading separator"},  // a leading blank gives the empty key, after the blank line's
        {"LAST", "no line end"},
        {"MISSING", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(table.Get(c.key), c.value);
    }
    EXPECT_TRUE(table.Contains("KEY_ONLY"));
    EXPECT_FALSE(table.Contains("MISSING"));
}

TEST_F(StringTableTest, ReadsUtf16WithByteOrderMark)
{
    ASSERT_TRUE(table.Load(Write(Utf16File(u"STR_APP_TITLE\tTesselund \u00e9t\u00e9 \u6771\r\nTXT_X\t\u0444\n"))));
    EXPECT_EQ(table.GetWide("STR_APP_TITLE"), u"Tesselund \u00e9t\u00e9 \u6771");
    EXPECT_EQ(table.Get("STR_APP_TITLE"), "Tesselund \xc3\xa9t\xc3\xa9 \xe6\x9d\xb1"); // UTF-8
    EXPECT_EQ(table.GetWide("TXT_X"), u"\u0444");
}

TEST_F(StringTableTest, ReadsAnsiInTheCodePageItNames)
{
    struct Case {
        const char *name;
        std::string file;
        const char *key;
        std::u16string expected;
    };
    // A charset line applies to the whole file wherever it stands: in the CP932 case it comes
    // after the MSG line it decodes.
    const Case cases[] = {
        // Latin-1 letters of CP1252, without a charset line: the fallback code page.
        {"CP1252 by default", "MSG\tD\xE9j\xE0 \x80 5\n", "MSG", u"D\u00e9j\u00e0 \u20ac 5"},
        {"CP1251 named", "LNG_CHARSET RUSSIAN_CHARSET\nMSG \xC4\xE0\n", "MSG", u"\u0414\u0430"},
        // A double-byte code page: Shift-JIS "日本" (93FA 967B) and half-width katakana B1.
        {"CP932 named", "MSG \x93\xFA\x96\x7B\xB1\nLNG_CHARSET SHIFTJIS_CHARSET\n", "MSG", u"\u65e5\u672c\uff71"},
        {"CP936 named", "LNG_CHARSET GB2312_CHARSET\nMSG \xD6\xD0\xCE\xC4\n", "MSG", u"\u4e2d\u6587"},
        // A name in another case is not a charset name: the fallback stays.
        {"unknown name", "LNG_CHARSET russian_charset\nMSG \xC4\n", "MSG", u"\u00c4"},
        // No byte-order mark recognised but FF FE: a UTF-8 one becomes part of the first key.
        {"UTF-8 mark", "\xEF\xBB\xBFKEY v\n", "\xEF\xBB\xBFKEY", u"v"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(table.Load(Write(c.file)));
        EXPECT_EQ(table.GetWide(c.key), c.expected);
    }
    // The UTF-8 mark's bytes stay in the key, so the plain key is not found.
    ASSERT_TRUE(table.Load(Write("\xEF\xBB\xBFKEY v\n")));
    EXPECT_FALSE(table.Contains("KEY"));
}

TEST_F(StringTableTest, FallbackCodePageIsUsedForFilesThatNameNone)
{
    // Set before Load, so this file, which names no charset, is read in CP1250 instead of CP1252.
    table.SetFallbackCodePage("CP1250");
    ASSERT_TRUE(table.Load(Write("MSG \x8A\xE8\n")));
    EXPECT_EQ(table.GetWide("MSG"), u"\u0160\u010d");
}

TEST_F(StringTableTest, FileLargerThanAFixedPoolLoadsCompletely)
{
    // 2,000 entries of 40-character values: far more than 16,384 units of keys and values.
    std::string file;
    // Keys of 12 to 15 characters and values of 44 to 47 give over 110,000 units in all.
    for (int i = 0; i < 2000; ++i)
        file += "PATH_SOURCE" + std::to_string(i) + "\tdisk1:package" + std::string(20, 'x') + std::to_string(i) +
                ".rar 12345\r\n";
    ASSERT_TRUE(table.Load(Write(file)));
    EXPECT_EQ(table.Size(), 2000u);
    // Both the first and the last key are checked, so entries lost at either end of the file would
    // show.
    EXPECT_EQ(table.Get("PATH_SOURCE0"), "disk1:package" + std::string(20, 'x') + "0.rar 12345");
    EXPECT_EQ(table.Get("PATH_SOURCE1999"), "disk1:package" + std::string(20, 'x') + "1999.rar 12345");
}

TEST_F(StringTableTest, LongLineStaysOneEntry)
{
    const std::string value(3000, 'v');
    // A Size of 2 shows that the long value did not spill into further entries.
    ASSERT_TRUE(table.Load(Write("LONG " + value + "\nNEXT 1\n")));
    EXPECT_EQ(table.Get("LONG"), value);
    EXPECT_EQ(table.Size(), 2u);
}

TEST_F(StringTableTest, FailedLoadSaysWhyAndKeepsTheEarlierEntries)
{
    // STR_OK is in the table before every failing load below, and each one must leave it there.
    ASSERT_TRUE(table.Load(Write("STR_OK OK\n")));
    struct Case {
        const char *name;
        std::string file;
        const char *message;
    };
    // Messages are matched as substrings. The string with the NUL is built with its length, 10, so
    // the NUL survives. The last case ends a line on a Shift-JIS lead byte with no trail byte.
    const Case cases[] = {
        {"odd UTF-16", Utf16File(u"A b\n") + "x", "middle of a character"},
        {"lone surrogate", Utf16File(u"A b\nB \xD800\n"), "line 2"},
        {"NUL in a line", std::string("A b\nB c\0d\n", 10), "line 2: holds a NUL"},
        {"undefined CP1252 byte", "A b\nB \x81\n", "line 2: is not valid CP1252"},
        {"cut two-byte character", "LNG_CHARSET SHIFTJIS_CHARSET\nB \x93\n", "line 2: is not valid CP932"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Status status = table.Load(Write(c.file));
        ASSERT_FALSE(status);
        EXPECT_NE(status.Error().find(c.message), std::string::npos) << status.Error();
        EXPECT_EQ(table.Get("STR_OK"), "OK");
    }
    const Status missing = table.Load(dir / "missing.txt");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.Error().find("missing.txt"), std::string::npos);
    EXPECT_EQ(table.Get("STR_OK"), "OK");
}

TEST_F(StringTableTest, TooLargeFileIsRefused)
{
    const std::string path = dir / "strings.txt";
    {
        std::ofstream out(path, std::ios::binary);
        // Writing one byte at offset kMaxFileBytes makes the file one byte over the limit. The
        // block closes the stream before Load reads the file.
        out.seekp(static_cast<std::streamoff>(StringTable::kMaxFileBytes));
        out.put('\n');
    }
    const Status status = table.Load(path);
    ASSERT_FALSE(status);
    EXPECT_NE(status.Error().find("more than a string table"), std::string::npos);
}

TEST_F(StringTableTest, PathsWithBackslashesAndOtherCaseAreFound)
{
    dir.Write("MediaEngl/Strings.TXT", "STR_YES Yes\n");
    // The file was written as MediaEngl/Strings.TXT and is found through backslashes, a doubled
    // separator and other letter case.
    ASSERT_TRUE(table.Load(dir.Path() + "\\mediaengl\\\\strings.txt"));
    EXPECT_EQ(table.Get("STR_YES"), "Yes");
}

TEST(DecimalValue, ReadsLeadingNumber)
{
    struct Case {
        const char *text;
        int32_t expected;
    };
    // Leading blanks are skipped and one sign is read. Digits stop at the first other character,
    // no digits give 0, and a number beyond int32_t is clamped to its limit.
    const Case cases[] = {{"308", 308}, {"  -12px", -12}, {"+7", 7}, {"", 0}, {"abc", 0}, {"12 34", 12},
                          {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DecimalValue(c.text), c.expected);
    }
}

} // namespace
} // namespace installer
