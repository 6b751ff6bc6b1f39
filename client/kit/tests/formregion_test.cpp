#include "kit/frmgeneric.h"
#include "kit/skin.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using kit::TwipsPerPixel;

struct RegionCase {
    const char *name;
    std::vector<QPoint> table;
    int16_t count;
    double factor;
    TwipsPerPixel twipsPerPixel;
    std::vector<QPoint> expected;
};

const std::vector<QPoint> kCorner{{9, 5}, {305, 5}, {309, 10}, {5, 189}};

const RegionCase kRegionCases[] = {
    {"96 dpi, factor 1: the table's pixels", kCorner, 4, 1.0, {15, 15}, kCorner},
    {"display scaling 120 at 120 dpi: the same pixels", kCorner, 4, 0.8, {12, 12}, kCorner},
    {"factor 0.8 at 96 dpi shrinks", {{10, 5}, {305, 190}}, 2, 0.8, {15, 15}, {{8, 4}, {244, 152}}},
    {"halves to the even neighbour", {{5, 7}, {7, 5}}, 2, 0.5, {15, 15}, {{2, 4}, {4, 2}}},
    {"an index outside the table is (0, 0)", {{3, 4}, {5, 6}}, 4, 1.0, {15, 15}, {{3, 4}, {5, 6}, {0, 0}, {0, 0}}},
    {"no points", kCorner, 0, 1.0, {15, 15}, {}},
};

TEST(CreateFormRegion, PointsFollowTableFactorAndDpi)
{
    for (const auto &c : kRegionCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kit::FormRegionPoints(c.table, c.count, 1.0f, 1.0f, 0, 0, c.factor, c.twipsPerPixel), c.expected);
    }
}

TEST(CreateFormRegion, ScaleAndOffsetWidenTheFactor)
{
    // (2 * 15 / 15 + 1) * 1.0 = 3 across, (1 * 15 / 12 + 0) = 1.25 down.
    EXPECT_EQ(kit::FormRegionPoints(kCorner, 1, 2.0f, 1.0f, 1, 0, 1.0, {15, 12}), (std::vector<QPoint>{{27, 6}}));
}

TEST(CreateFormRegion, OversizedRectangleCoversTheWholeWindow)
{
    const std::vector<QPoint> table{{0, 0}, {2000, 0}, {2000, 1500}, {0, 1500}};
    const QRect window(0, 0, 312, 196);
    const QRegion region = kit::CreateFormRegion(table, 4, 1.0f, 1.0f, 0, 0, 1.0, {15, 15});
    EXPECT_EQ(region.intersected(window), QRegion(window));
}

TEST(CreateFormRegion, CutsTheCornersOfTheMessageWindow)
{
    const auto &points = kit::frmGeneric::Points();
    const QRegion region = kit::CreateFormRegion(points, int16_t(points.size()), 1.0f, 1.0f, 0, 0, 1.0, {15, 15});
    for (QPoint inside : {QPoint(10, 10), QPoint(300, 100), QPoint(155, 190)})
        EXPECT_TRUE(region.contains(inside)) << inside.x() << "," << inside.y();
    for (QPoint outside : {QPoint(0, 0), QPoint(5, 5), QPoint(309, 5), QPoint(311, 199), QPoint(4, 100)})
        EXPECT_FALSE(region.contains(outside)) << outside.x() << "," << outside.y();
}

TEST(PointTable, IndexesOutsideTheTableGiveZero)
{
    EXPECT_EQ(kit::GP0X(kCorner, 1), 305);
    EXPECT_EQ(kit::GP0Y(kCorner, 3), 189);
    EXPECT_EQ(kit::GP0X(kCorner, 4), 0);
    EXPECT_EQ(kit::GP0Y(kCorner, -1), 0);
}

} // namespace

// Regression: at twice the scale a centred main window started at (-148, -60), its caption row off
// the screen.
TEST(PlaceInside, MovesAWindowInAsLittleAsItTakes)
{
    const QRect area(0, 24, 1024, 744); // a panel along the top
    struct Case {
        QRect window;
        QPoint expected;
    };
    const Case cases[] = {
        {{100, 100, 300, 200}, {100, 100}},   // inside: unchanged
        {{-148, -60, 788, 572}, {0, 24}},     // off the top left
        {{900, 700, 300, 200}, {724, 568}},   // off the bottom right
        {{-30, 300, 300, 200}, {0, 300}},     // off one side only
        {{-74, -30, 1576, 1144}, {0, 24}},    // larger than the area: its top left in the area's
        {{724, 568, 300, 200}, {724, 568}},   // touching the far edges
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.window));
        EXPECT_EQ(kit::PlaceInside(c.window, area), c.expected);
    }
    EXPECT_EQ(kit::PlaceInside({-5, -5, 10, 10}, QRect()), QPoint(-5, -5)) << "no screen known: left alone";
}
