#include "fakehost.h"
#include "gradient_p.h"
#include "kit/gradient.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using kit::ColourValue;

struct AngleCase {
    float given;
    float stored;
};

TEST(Gradient, AngleIsStoredFromZeroToBelow360)
{
    const AngleCase cases[] = {
        {-45, 315},
        {720, 0},
        {360, 0},
        {359.5f, 359.5f},
        {-720.25f, 359.75f},
        {359.99997f, 359.99997f}, // the largest single below 360 stays
        {-1e-6f, 360.0f},         // a hair below 0 rounds up to exactly 360 in single precision
    };
    FakeHost host;
    kit::Gradient gradient(host);
    for (const AngleCase &c : cases) {
        SCOPED_TRACE(c.given);
        gradient.SetAngle(c.given);
        EXPECT_EQ(gradient.Angle(), c.stored);
    }
}

TEST(Gradient, SystemColourValuesTakeTheDesktopColour)
{
    FakeHost host;
    kit::Gradient gradient(host);
    EXPECT_EQ(gradient.Color1(), 0xFFFFD0);
    EXPECT_EQ(gradient.Color2(), 0x400000);
    const struct {
        ColourValue given;
        ColourValue stored;
    } cases[] = {
        {ColourValue(0x8000000F), kit::SystemColour(15)}, // button face
        {ColourValue(0x80000018), kit::SystemColour(24)}, // tooltip background
        {ColourValue(0x80000019), ColourValue(0x80000019)}, // index 25 names none
        {0xFF0000, 0xFF0000},                              // pure blue
        {0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.given);
        gradient.SetColor1(c.given);
        gradient.SetColor2(c.given);
        EXPECT_EQ(gradient.Color1(), c.stored);
        EXPECT_EQ(gradient.Color2(), c.stored);
    }
}

struct BlendCase {
    ColourValue from, to;
    int32_t steps;
    std::vector<ColourValue> expected;
};

TEST(Gradient, BlendColorsDividesByTheCount)
{
    const BlendCase cases[] = {
        // red steps of 63.75; 127.5 rounds to the even 128
        {0x000000, 0x0000FF, 4, {0x000000, 0x000040, 0x000080, 0x0000FF}},
        // the middle entry lies a third of the way, not half
        {0xFFFFFF, 0x000000, 3, {0xFFFFFF, 0xAAAAAA, 0x000000}},
        {0x123456, 0x654321, 0, {0x123456, 0x654321}},
        {0x123456, 0x654321, 1, {0x123456, 0x654321}},
        {0x123456, 0x654321, -5, {0x123456, 0x654321}},
        {0x336699, 0x336699, 4, {0x336699, 0x336699, 0x336699, 0x336699}},
    };
    for (const BlendCase &c : cases) {
        SCOPED_TRACE(c.steps);
        std::vector<ColourValue> colours{1, 2, 3, 4, 5, 6, 7}; // replaced whole
        EXPECT_EQ(kit::BlendColors(c.from, c.to, c.steps, colours), int32_t(c.expected.size()));
        EXPECT_EQ(colours, c.expected);
    }
}

TEST(Gradient, DrawNeedsTwoByTwoPixels)
{
    FakeHost host;
    kit::Gradient gradient(host);
    for (QSize size : {QSize(1, 50), QSize(50, 1), QSize(1, 1)}) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::green);
        EXPECT_FALSE(gradient.Draw(&image));
        EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::green)) << "nothing drawn";
    }
    EXPECT_FALSE(gradient.Draw(nullptr));
    QImage image(2, 2, QImage::Format_RGB32);
    EXPECT_TRUE(gradient.Draw(&image));
}

TEST(Gradient, AtZeroDegreesVerticalLinesRunLeftToRight)
{
    const ColourValue red = kit::RGB(255, 0, 0), blue = kit::RGB(0, 0, 255);
    const kit::GradientLines lines = kit::PlanGradient(0, red, blue, 100, 50);
    ASSERT_EQ(lines.lineCount(), 102);
    ASSERT_EQ(lines.points.size(), 204u);
    for (int k = 0; k < lines.lineCount(); ++k) {
        EXPECT_EQ(lines.points[size_t(2 * k)], QPoint(k, 97)) << k;
        EXPECT_EQ(lines.points[size_t(2 * k + 1)], QPoint(k, -47)) << k;
    }
    ASSERT_EQ(lines.colours.size(), 102u);
    EXPECT_EQ(lines.colours.front(), red);
    EXPECT_EQ(lines.colours.back(), blue);

    FakeHost host;
    kit::Gradient gradient(host);
    gradient.SetColor1(red);
    gradient.SetColor2(blue);
    gradient.SetAngle(0);
    QImage image(100, 50, QImage::Format_RGB32);
    ASSERT_TRUE(gradient.Draw(&image));
    EXPECT_EQ(image.pixelColor(0, 25), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(0, 0), image.pixelColor(0, 49)) << "columns are one colour";
    EXPECT_GT(image.pixelColor(99, 25).blue(), 240);
    EXPECT_TRUE(host.errors.empty());
}

TEST(Gradient, AtNinetyDegreesHorizontalLinesRunBottomToTop)
{
    const kit::GradientLines lines = kit::PlanGradient(90, 0x0000FF, 0xFF0000, 100, 50);
    ASSERT_EQ(lines.lineCount(), 52);
    for (int k = 0; k < lines.lineCount(); ++k) {
        EXPECT_EQ(lines.points[size_t(2 * k)], QPoint(122, 50 - k)) << k;
        EXPECT_EQ(lines.points[size_t(2 * k + 1)], QPoint(-22, 50 - k)) << k;
    }
    EXPECT_EQ(lines.colours.front(), 0x0000FF);
    EXPECT_EQ(lines.colours.back(), 0xFF0000);
}

TEST(Gradient, AtSixtyDegreesTheOddLastPointLeavesOneColourUnused)
{
    const kit::GradientLines lines = kit::PlanGradient(60, 0x000000, 0xFFFFFF, 100, 50);
    EXPECT_EQ(lines.points.size(), 247u);
    EXPECT_EQ(lines.lineCount(), 123);
    ASSERT_EQ(lines.colours.size(), 124u);
    EXPECT_EQ(lines.colours.back(), 0xFFFFFF);
    EXPECT_NE(lines.colours[122], 0xFFFFFF) << "the last line has the colour before Color2";
}

TEST(Gradient, DefaultAngleRunsFromTopLeftToBottomRight)
{
    FakeHost host;
    kit::Gradient gradient(host);
    gradient.SetColor1(kit::RGB(255, 255, 255));
    gradient.SetColor2(kit::RGB(0, 0, 0));
    QImage image(120, 80, QImage::Format_RGB32);
    ASSERT_TRUE(gradient.Draw(&image));
    EXPECT_GT(image.pixelColor(1, 1).red(), 200);
    EXPECT_LT(image.pixelColor(118, 78).red(), 55);
    EXPECT_NEAR(image.pixelColor(60, 40).red(), 128, 20);
}

TEST(Gradient, RotatingToTheRightEndsAbove)
{
    kit::FloatPoint point{10, 0};
    kit::RotatePoint({0, 0}, point, 90);
    EXPECT_NEAR(point.x, 0, 1e-5);
    EXPECT_NEAR(point.y, -10, 1e-5);
}

} // namespace
