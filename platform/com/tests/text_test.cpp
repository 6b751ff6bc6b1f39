/*
 * Table tests for the byte-level text helpers: each case pins a boundary, such as which bytes
 * count as blanks or letters, where a search resumes, and which texts the parsers reject.
 */
#include "com/text.h"

#include <gtest/gtest.h>

namespace com {
namespace {

TEST(Text, TrimTakesOnlyTheGivenBlanks)
{
    EXPECT_EQ(Trim(" \t a b \t "), "a b");
    // The default blanks are only space and tab, so carriage returns and line feeds stay unless
    // named.
    EXPECT_EQ(Trim("\r\n5\r\n"), "\r\n5\r\n");
    EXPECT_EQ(Trim("\r\n5\r\n", " \t\r\n"), "5");
    // Text made only of blanks gives the empty view.
    EXPECT_EQ(Trim(" \t "), "");
    EXPECT_EQ(Trim(""), "");
}

TEST(Text, EqualsNoCaseFoldsOnlyAsciiLetters)
{
    EXPECT_TRUE(EqualsNoCase("Content-Length", "content-LENGTH"));
    EXPECT_FALSE(EqualsNoCase("kst_connect", "kst_connec"));
    EXPECT_FALSE(EqualsNoCase("\xc3\xa9", "\xc3\x89")); // é, É
    // '[' and '{' are 0x20 apart, as an upper- and lower-case letter are, but only A to Z are
    // folded.
    EXPECT_FALSE(EqualsNoCase("[", "{"));
}

// Whatever locale a program sets, a UTF-8 character's bytes are never folded.
TEST(Text, LowerFoldsOnlyAsciiLetters)
{
    EXPECT_EQ(Lower("Kestrune-Box:8080 \xc3\x89T\xc3\x89"), "kestrune-box:8080 \xc3\x89t\xc3\x89");
    EXPECT_EQ(Lower('Z'), 'z');
    EXPECT_EQ(Lower('['), '[');
    // A byte above ASCII is negative where char is signed and above 'Z' where it is not, so it
    // fails the A to Z test either way.
    EXPECT_EQ(Lower('\xc4'), '\xc4');
}

TEST(Text, ReplaceAllReplacesLeftToRightAndNeverWhatItBroughtIn)
{
    struct Case {
        const char *text, *from, *to, *expected;
    };
    // "aaaa" with aa→b: the replacement at 0 gives "baa", the search resumes at 1 and replaces
    // again, giving "bb".
    const Case cases[] = {
        {"kestrune_kestrune.exe", "kestrune", "ks", "ks_ks.exe"},
        {"Kestrune.exe", "kestrune", "ks", "Kestrune.exe"}, // case counts
        {"aaa", "a", "aa", "aaaaaa"},                      // the replacement is not searched again
        {"aaaa", "aa", "b", "bb"},
        {"host", "", "x", "host"},
        {"", "a", "b", ""},
    };
    for (const Case &c : cases) {
        // Names the failing case in the test output.
        SCOPED_TRACE(c.text + std::string(" / ") + c.from);
        EXPECT_EQ(ReplaceAll(c.text, c.from, c.to), c.expected);
    }
}

TEST(Text, LinesEndAtLineFeedsAndTheLastNeedsNone)
{
    using Lines = std::vector<std::string>;
    EXPECT_EQ(com::Lines(""), Lines{});
    EXPECT_EQ(com::Lines("a\nb"), (Lines{"a", "b"}));
    // The carriage return stays on "a\r", the empty line between the two line feeds stays, and the
    // final line feed starts no line.
    EXPECT_EQ(com::Lines("a\r\n\nb\n"), (Lines{"a\r", "", "b"}));
    // A lone line feed is one empty line.
    EXPECT_EQ(com::Lines("\n"), Lines{""});
}

TEST(Text, HexDigitOfEitherCase)
{
    // '/', ':', '@' and '`' are the characters just outside the digit and letter ranges; 'g' and
    // 'G' come just past f and F.
    const std::pair<char, int> cases[] = {{'0', 0}, {'9', 9}, {'a', 10}, {'F', 15}, {'g', -1}, {'G', -1},
                                          {'/', -1}, {':', -1}, {'@', -1}, {'`', -1}, {'\0', -1}};
    for (const auto &[digit, value] : cases) {
        SCOPED_TRACE(digit);
        EXPECT_EQ(HexDigit(digit), value);
    }
}

TEST(Text, ParsesNumbersOrRejectsTheText)
{
    struct WholeCase {
        const char *text;
        std::optional<int64_t> expected;
    };
    // 9223372036854775808 is INT64_MAX + 1 and overflows; "0x10" stops at the x and fails the end
    // check; "-" leaves no digits.
    const WholeCase wholes[] = {
        {"42", 42}, {"+7", 7}, {"-0012", -12}, {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", std::nullopt}, {" 1", std::nullopt}, {"1.0", std::nullopt},
        {"", std::nullopt}, {"-", std::nullopt}, {"0x10", std::nullopt},
    };
    for (const auto &c : wholes) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseWhole(c.text), c.expected);
    }

    struct DecimalCase {
        const char *text;
        std::optional<double> expected;
    };
    // "1e999" is out of a double's range for from_chars; "++5" and "-+5" leave a sign that
    // from_chars does not take.
    const DecimalCase decimals[] = {
        {"1.5", 1.5}, {"+.25", 0.25}, {"-2e3", -2000.0}, {"1,5", std::nullopt}, {"inf", std::nullopt},
        {"nan", std::nullopt}, {"1e999", std::nullopt}, {" 1", std::nullopt}, {"+", std::nullopt},
        {"+-5", std::nullopt}, {"++5", std::nullopt}, {"-+5", std::nullopt},
    };
    for (const auto &c : decimals) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseDecimal(c.text), c.expected);
    }
}

} // namespace
} // namespace com
