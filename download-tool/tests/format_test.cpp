#include "ksdownload/format.h"

#include <gtest/gtest.h>

#include <optional>

namespace ksdownload {
namespace {

TEST(FormatFileSize, BandsAndPatterns)
{
    const struct {
        std::optional<double> size;
        const char *pattern;
        const char *text;
    } cases[] = {
        {0, "###.###", "0 Bytes"},
        {std::nullopt, "###.###", "0 Bytes"},
        {1, "###.###", "1 Bytes"},
        {1024, "###.###", "1024 Bytes"},
        {1025, "###.###", "1.001 KB"},
        {1536, "###.###", "1.5 KB"},
        {1048576, "###.###", "1 MB"},
        {1073741824.0 * 3, "###.###", "3 GB"},
        {1099511627776.0 * 2, "###.###", "2 TB"},
        {2048, "###.0", "2.0 KB"},
        {1024, "###.0", "1024.0 Bytes"},
        {0, "###.0", ".0 Bytes"},
        {0.5, "###.###", ".5 Bytes"},
        // A fraction just below a unit's first value still has a unit.
        {1048575.5, "###.###", "1024 KB"},
        {-5, "###.###", "-5 "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FormatFileSize(c.size, c.pattern), c.text);
    }
}

TEST(FormatFileSize, TextsCountAsTheirNumber)
{
    const struct {
        const char *size;
        const char *text;
    } cases[] = {{"", "0 Bytes"}, {"abc", "0 Bytes"}, {" 1536 ", "1.5 KB"}, {"12x", "0 Bytes"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(FormatFileSize(std::string_view(c.size), "###.###"), c.text);
    }
}

TEST(FormatTime, Bands)
{
    const struct {
        double seconds;
        const char *text;
    } cases[] = {
        {0, "0 sec"},       {0.4, "0 sec"},        {59, "59 sec"},        {59.6, "1 min 0 sec"},
        {60, "1 min 0 sec"}, {119.6, "2 min 0 sec"}, {3599, "59 min 59 sec"}, {3599.6, "1 hr 0 min"},
        {3600, "1 hr 0 min"}, {5400, "1 hr 30 min"}, {7170, "2 hr 0 min"},   {-3, "0 sec"},
        {90061, "25 hr 1 min"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(FormatTime(c.seconds), c.text);
    }
}

TEST(FitText, ShortensInTheMiddleUntilItFits)
{
    const auto length = [](const std::string &text) { return static_cast<int>(text.size()); };
    const struct {
        int width;
        const char *text;
        const char *fitted;
    } cases[] = {
        {100, "/home/user/patches/game.exe", "/home/user/patches/game.exe"},
        {5, "short text", "short text"}, // fewer than 12 characters: never shortened
        {20, "/home/user/patches/game.exe", "/home/us...game.exe"},
        {1, "/home/user/patches/game.exe", "/hom....exe"}, // four on each side at the least
        {1, "twelve chars", "twel...hars"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FitText(c.width, length, c.text), c.fitted);
    }
}

TEST(FitText, KeepsMultiByteCharactersWhole)
{
    const auto codePoints = [](const std::string &text) {
        int n = 0;
        for (const unsigned char c : text)
            n += (c & 0xC0) != 0x80;
        return n;
    };
    EXPECT_EQ(FitText(11, codePoints, "ééééééééxxxxxxxxÿÿÿÿÿÿÿÿ"), "éééé...ÿÿÿÿ");
}

} // namespace
} // namespace ksdownload
