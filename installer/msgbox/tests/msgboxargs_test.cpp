#include "msgboxargs.h"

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
}

} // namespace
} // namespace msgbox
