/*
 * Tests for kit::ScaleObjects, which rescales a form's window rectangle and its controls by one
 * factor. The first case checks which properties each control kind scales. The second checks that
 * a control lacking a property is reported to the host's error record while the remaining values
 * are still scaled.
 */
#include "fakehost.h"
#include "kit/formlayout.h"

#include <gtest/gtest.h>

namespace {

using kit::ControlKind;
using kit::FormControl;

TEST(ScaleObjects, ScalesWindowAndControlsByKind)
{
    FakeHost host;
    kit::FormLayout form{1000, 500, 4680, 2232, {}};
    form.controls = {
        FormControl{"tmrMain", ControlKind::Timer, 10, 10, 100, 100, {}},
        FormControl{"cboType", ControlKind::ComboBox, 100, 200, 1000, 315, 10},
        FormControl{"lblTitle", ControlKind::Label, 480, 360, 3855, 255, 10},
        FormControl{"imgLogo", ControlKind::Image, 100, 100, 500, 250, {}},
        FormControl{"brwFolder", ControlKind::BrowseFF, 10, 10, 100, 100, 8},
    };
    // At 0.8, left 1000 becomes 800, top 500 becomes 400 and width 4680 becomes 3744. The timer
    // keeps every value. The combo box keeps its height but scales width and font (10 to 8). The
    // label scales top (360 to 288) and font. The image scales its height (250 to 200). The browse
    // control keeps its font size of 8.
    kit::ScaleObjects(host, form, 0.8);

    EXPECT_DOUBLE_EQ(form.width, 3744); // 312 pixels at 120 dpi, as 4680 twips are at 96
    EXPECT_DOUBLE_EQ(form.left, 800);
    EXPECT_DOUBLE_EQ(form.top, 400);
    EXPECT_DOUBLE_EQ(form.height, 2232 * 0.8);

    const FormControl &timer = *form.Find("tmrMain");
    EXPECT_EQ(timer.width, 100);
    EXPECT_EQ(timer.left, 10);
    const FormControl &combo = *form.Find("cboType");
    EXPECT_EQ(combo.height, 315);
    EXPECT_DOUBLE_EQ(*combo.width, 800);
    EXPECT_DOUBLE_EQ(*combo.fontSize, 8);
    const FormControl &label = *form.Find("lblTitle");
    EXPECT_DOUBLE_EQ(*label.fontSize, 8);
    EXPECT_DOUBLE_EQ(*label.top, 288);
    const FormControl &image = *form.Find("imgLogo");
    EXPECT_DOUBLE_EQ(*image.height, 200);
    EXPECT_FALSE(image.fontSize.has_value());
    EXPECT_EQ(form.Find("brwFolder")->fontSize, 8);
    // The streamed front() is evaluated only when the expectation fails, that is when errors is
    // not empty, so it never reads an empty vector.
    EXPECT_TRUE(host.errors.empty()) << host.errors.front();
}

TEST(ScaleObjects, MissingPropertyIsReportedAndTheRestScaled)
{
    FakeHost host;
    host.answer = kit::ErrorAction::Leave; // a routine goes on whatever the entry answers
    kit::FormLayout form{0, 0, 1000, 1000, {}};
    form.controls = {
        FormControl{"lblNoFont", ControlKind::Label, 100, 100, 100, {}, {}},
        FormControl{"picAfter", ControlKind::Picture, 100, 100, 100, 100, {}},
    };
    // lblNoFont has a width but no height and no font size; picAfter has all four values.
    kit::ScaleObjects(host, form, 0.5);

    // Two reports are expected, the first naming the routine and FontSize and the second Height.
    // Both controls are still scaled from 100 to 50.
    ASSERT_EQ(host.errors.size(), 2u);
    EXPECT_NE(host.errors[0].find("basSkin.ScaleObjects"), std::string::npos);
    EXPECT_NE(host.errors[0].find("FontSize"), std::string::npos);
    EXPECT_NE(host.errors[1].find("Height"), std::string::npos);
    EXPECT_DOUBLE_EQ(*form.Find("lblNoFont")->width, 50);
    EXPECT_DOUBLE_EQ(*form.Find("picAfter")->height, 50);
}

} // namespace
