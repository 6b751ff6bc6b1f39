#include "msgboxargs.h"
#include "showbox.h"

#include <gtest/gtest.h>

namespace msgbox {
namespace {

TEST(MsgBoxArguments, ParsesTheInstallersLayouts)
{
    std::string error;
    const auto box = ParseArguments({"1", "Title", "(60,12,268,18)", "Not enough space", "(8,70,376,64)", "OK",
                                     "(140,170,110,17)", "", "(0,0,0,0)"},
                                    error);
    ASSERT_TRUE(box) << error;
    EXPECT_EQ(box->buttons, 1);
    EXPECT_EQ(box->texts[1], "Not enough space");
    EXPECT_EQ(box->rects[1], (Rect{8, 70, 376, 64}));
    EXPECT_EQ(box->texts[3], "");
}

TEST(MsgBoxArguments, RefusesOtherCommandLines)
{
    const std::vector<std::string> good{"2", "T", "(1,2,3,4)", "M", "(1,2,3,4)", "Y", "(1,2,3,4)", "N", "(1,2,3,4)"};
    struct Case {
        size_t index;
        const char *value;
    };
    const Case cases[] = {{0, "3"}, {2, "(1,2,3)"}, {4, "1,2,3,4"}, {6, "(1,2,3,4,5)"}, {8, "(1, 2,3,4)"}, {8, "(-1,2,3,4)"}};
    for (const Case &c : cases) {
        std::vector<std::string> arguments = good;
        arguments[c.index] = c.value;
        std::string error;
        EXPECT_FALSE(ParseArguments(arguments, error)) << c.value;
        EXPECT_FALSE(error.empty());
    }
    std::string error;
    EXPECT_FALSE(ParseArguments({"1", "T"}, error));
    EXPECT_TRUE(ParseArguments(good, error));
    // A tenth argument: the button Return takes at first, the second only of two.
    const auto withReturn = [&](std::vector<std::string> arguments, const char *focused) {
        arguments.push_back(focused);
        return ParseArguments(arguments, error);
    };
    EXPECT_EQ(withReturn(good, "2")->focused, 1u);
    EXPECT_EQ(withReturn(good, "1")->focused, 0u);
    EXPECT_EQ(ParseArguments(good, error)->focused, 0u);
    for (const char *wrong : {"0", "3", "", "no"})
        EXPECT_FALSE(withReturn(good, wrong)) << wrong;
    std::vector<std::string> one = good;
    one[0] = "1";
    EXPECT_FALSE(withReturn(one, "2")) << "a box of one button has no second";
}

// The environment's limit for a box to show: whole milliseconds from 1 up to ten minutes; anything
// else is the default.
TEST(MsgBoxArguments, ShowLimitFromTheEnvironment)
{
    using std::chrono::milliseconds;
    const struct {
        const char *value;
        milliseconds limit;
    } cases[] = {{nullptr, kShowLimit},      {"500", milliseconds(500)}, {"1", milliseconds(1)},
                 {"600000", milliseconds(600000)}, {"600001", kShowLimit}, {"0", kShowLimit},
                 {"-5", kShowLimit},         {"", kShowLimit},           {"12x", kShowLimit},
                 {" 12", kShowLimit},        {"99999999999999999999999", kShowLimit}};
    for (const auto &c : cases)
        EXPECT_EQ(ShowLimit(c.value), c.limit) << (c.value != nullptr ? c.value : "(none)");
    EXPECT_EQ(kShowLimit, std::chrono::seconds(30));
}

// A box's lines are broken to fit the screen: a sentence at a blank, a path after a "/" with every
// character kept, anything else where the width ends; a character of several bytes stays whole.
TEST(MsgBoxMessage, LongLinesAreBrokenToTheWidth)
{
    const struct {
        const char *what;
        std::string text;
        std::string wrapped;
    } cases[] = {
        {"short lines stay", "Removed:\n/home/a/b", "Removed:\n/home/a/b"},
        {"a sentence at a blank", "aaaa bbbb cccc dd", "aaaa bbbb\ncccc dd"},
        {"a path after a slash, its blank kept", "/home/my games/Tesselund", "/home/\nmy games/\nTesselund"},
        {"no blank nor slash", "abcdefghijk", "abcdefghi\njk"},
        {"a character of two bytes", "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9",
         "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\n\xc3\xa9"},
        {"each line on its own", "aaaa bbbb\n\n/x/yyyyyyyyyy", "aaaa bbbb\n\n/x/\nyyyyyyyyy\ny"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Wrapped(c.text, 9), c.wrapped);
    }
    // The box's width: no line longer than the width, and the path whole when its lines are joined.
    const std::string path = "/home/" + std::string(100, 'p') + "/My Games/" + std::string(100, 'g') + "/Tesselund";
    const std::string wrapped = Wrapped(std::string(200, 'x') + " words\n" + path);
    std::string joined;
    size_t lines = 0;
    for (size_t start = 0, end = 0; end != std::string::npos; start = end + 1) {
        end = wrapped.find('\n', start);
        const std::string line = wrapped.substr(start, end - start);
        EXPECT_LE(line.size(), kLineWidth) << line;
        joined += line;
        ++lines;
    }
    EXPECT_GT(lines, 2u);
    EXPECT_EQ(joined.substr(joined.find("/home/")), path);
}

} // namespace
} // namespace msgbox
