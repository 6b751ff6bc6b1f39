#include "com/text.h"

#include <gtest/gtest.h>

namespace com {
namespace {

TEST(Text, TrimTakesOnlyTheGivenBlanks)
{
    EXPECT_EQ(Trim(" \t a b \t "), "a b");
    EXPECT_EQ(Trim("\r\n5\r\n"), "\r\n5\r\n");
    EXPECT_EQ(Trim("\r\n5\r\n", " \t\r\n"), "5");
    EXPECT_EQ(Trim(" \t "), "");
    EXPECT_EQ(Trim(""), "");
}

TEST(Text, EqualsNoCaseFoldsOnlyAsciiLetters)
{
    EXPECT_TRUE(EqualsNoCase("Content-Length", "content-LENGTH"));
    EXPECT_FALSE(EqualsNoCase("kst_connect", "kst_connec"));
    EXPECT_FALSE(EqualsNoCase("\xc3\xa9", "\xc3\x89")); // é, É
    EXPECT_FALSE(EqualsNoCase("[", "{"));
}

TEST(Text, ParsesNumbersOrRejectsTheText)
{
    struct WholeCase {
        const char *text;
        std::optional<int64_t> expected;
    };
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
