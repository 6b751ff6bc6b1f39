#include "ksdownload/format.h"
#include "ksdownload/ports.h"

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

// The progress line tells the time left and what is copied of what; a size the server did not tell
// (a body without a length: the total 0, or the start of a resumed one, behind what is received)
// is no total to show, nor a time to count from it.
TEST(ProgressTexts, SayWhatIsCopiedOfWhatOnlyWhenTheSizeIsKnown)
{
    const struct {
        ProgressFigures figures;
        const char *time;
    } cases[] = {
        {{72, 40960000, 102400000, 512000, 40}, "1 min 12 sec (39.063 MB of 97.656 MB copied)"},
        {{0, 1048576, 1048576, 512000, 100}, "0 sec (1 MB of 1 MB copied)"},
        // Regression: "0 sec (512 KB of 0 Bytes copied)".
        {{0, 524288, 0, 512000, 0}, "512 KB copied"},
        {{0, 524288, 262144, 512000, 100}, "512 KB copied"},
        {{0, 0, 0, 512000, 0}, "0 Bytes copied"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.time);
        const DownloadView::ProgressTexts texts = DownloadView::TextsOf(c.figures, "fix.exe");
        EXPECT_EQ(texts.time, c.time);
        EXPECT_EQ(texts.rate, "500.0 KB/Sec");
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
