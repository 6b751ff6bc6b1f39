// The main window's layout at display factors 1.0 and 0.8.
#include "main/testsupport/fakekit.h"

#include "main/mainlayout.h"
#include "main/mainshell.h"

#include <gtest/gtest.h>

namespace Kestrune::test {
namespace {

struct Expected {
    const char *control;
    double left, top, width, height;
};

void ExpectRects(const kit::FormLayout &form, std::initializer_list<Expected> rows)
{
    for (const Expected &row : rows) {
        SCOPED_TRACE(row.control);
        const kit::FormControl *control = form.Find(row.control);
        ASSERT_NE(control, nullptr);
        EXPECT_DOUBLE_EQ(control->left.value_or(-1), row.left);
        EXPECT_DOUBLE_EQ(control->top.value_or(-1), row.top);
        EXPECT_DOUBLE_EQ(control->width.value_or(-1), row.width);
        EXPECT_DOUBLE_EQ(control->height.value_or(-1), row.height);
    }
}

kit::FormLayout Positioned(double factor)
{
    FakeHost host;
    FakeView view;
    host.kit.factor = factor;
    MainShell shell(host, view);
    kit::FormLayout form = MainFormLayout();
    // Every control starts somewhere else, so that only the layout routine puts it in place.
    for (kit::FormControl &control : form.controls)
        if (control.kind != kit::ControlKind::Timer)
            control.left = control.top = control.width = control.height = 1;
    form.left = 1000;
    form.top = 500;
    shell.PositionGraphics(form);
    EXPECT_TRUE(host.kit.errors.empty());
    return form;
}

TEST(MainLayout, AtFactorOneEveryControlHasItsTableRectangle)
{
    const kit::FormLayout form = Positioned(1.0);
    EXPECT_DOUBLE_EQ(form.width, 11825);
    EXPECT_DOUBLE_EQ(form.height, 8580);
    ExpectRects(form, {{"butAbout", 525, 185, 2250, 630},
                       {"picTabs", 3295, 390, 5340, 480},
                       {"brwMain", -45, 510, 7920, 6015},
                       {"lstSearchResults", -15, -15, 3855, 3930},
                       {"butBrowserEmail", 585, 4160, 2115, 420},
                       {"PicFSecure", 10050, 7695, 1275, 435},
                       {"lblStatus", 310, 90, 5445, 165}});
    // Not placed by the layout: they keep what they had.
    ExpectRects(form, {{"lblCompareType", 1, 1, 1, 1}, {"picLogo", 1, 1, 1, 1}});
    // A combo box keeps its height.
    ExpectRects(form, {{"cboXSLT(0)", 8315, 1215, 2950, 1}});
}

TEST(MainLayout, AtFactorPointEightEverythingScales)
{
    const kit::FormLayout form = Positioned(0.8);
    EXPECT_DOUBLE_EQ(form.width, 9460);
    EXPECT_DOUBLE_EQ(form.height, 6864);
    EXPECT_DOUBLE_EQ(form.left, 800);
    EXPECT_DOUBLE_EQ(form.top, 400);
    ExpectRects(form, {{"brwMain", -36, 408, 6336, 4812},
                       {"picBoxBrowser", 2688, 780, 6396, 5328},
                       {"butLogin", 468, 728, 1692, 336},
                       {"cboXSLT(1)", 6652, 972, 2360, 1}});
    const kit::FormControl *status = form.Find("lblStatus");
    ASSERT_NE(status, nullptr);
    EXPECT_DOUBLE_EQ(status->fontSize.value_or(0), 6.75 * 0.8);
}

TEST(MainLayout, EveryContainerComesBeforeWhatItHolds)
{
    std::set<std::string_view> seen;
    for (const ControlDefinition &control : MainControlTable()) {
        if (!control.container.empty()) {
            EXPECT_TRUE(seen.contains(control.container)) << control.name;
        }
        EXPECT_TRUE(seen.insert(control.name).second) << control.name << " twice";
    }
}

} // namespace
} // namespace Kestrune::test
