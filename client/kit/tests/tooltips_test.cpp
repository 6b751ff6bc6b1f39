/*
 * Tests for the balloon tooltips that kit puts on controls. They cover the helpers that place and
 * shape a balloon from its text size, and the BalloonTip children added to a window. A balloon
 * answers a control's tooltip request in place of Qt's plain tip and hides when the pointer
 * leaves. The tests also check painting, that only windows set up while the host's tooltip setting
 * is on get balloons, and that a null control is reported.
 */
#include "fakehost.h"
#include "kit/tooltips.h"
#include "tooltips_p.h"

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QToolTip>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A window with two buttons, as a load routine would give them tips.
struct TipWindow {
    // The buttons are parented to window, so deleting the window deletes them too.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QPushButton *search = new QPushButton("Search", window.get());
    QPushButton *refresh = new QPushButton("Refresh", window.get());

    TipWindow()
    {
        refresh->move(0, 40);
        window->resize(200, 100);
        // Shown, because a child widget can only be visible inside a visible window, and ShownTip
        // looks for a visible balloon.
        window->show();
    }

    // Collects the balloons among the window's descendants, which is where the tips added in these
    // tests end up.
    std::vector<kit::BalloonTip *> Tips() const
    {
        std::vector<kit::BalloonTip *> tips;
        for (QWidget *child : window->findChildren<QWidget *>())
            if (auto *tip = dynamic_cast<kit::BalloonTip *>(child))
                tips.push_back(tip);
        return tips;
    }
};

// Sends the help event Qt sends when the pointer rests at global over control.
void AskForTip(QWidget *control, QPoint global)
{
    QHelpEvent event(QEvent::ToolTip, control->mapFromGlobal(global), global);
    QApplication::sendEvent(control, &event);
}

kit::BalloonTip *ShownTip(const TipWindow &w)
{
    for (kit::BalloonTip *tip : w.Tips())
        if (tip->isVisible())
            return tip;
    return nullptr;
}

TEST(BalloonTips, BalloonSitsBelowTheCursorAndFitsItsText)
{
    // A text of 100 x 13 pixels makes a balloon of 116 x 37, 2 left of and 20 below the cursor.
    EXPECT_EQ(kit::BalloonRect({300, 200}, {100, 13}), QRect(298, 220, 116, 37));
    // Inside that 116 by 37 balloon the text runs from (8,16) to (107,28) with inclusive corners,
    // which is 100 by 13, the text's size.
    EXPECT_EQ(kit::BalloonTextRect({116, 37}), QRect(QPoint(8, 16), QPoint(107, 28)));

    const QRegion outline = kit::BalloonOutline({116, 37});
    // The tail rises from the top edge near the left, and the body starts lower down, so (30,4)
    // lies outside.
    EXPECT_TRUE(outline.contains(QPoint(9, 2))) << "the tail, near its tip";
    EXPECT_FALSE(outline.contains(QPoint(2, 2))) << "beside the tail";
    EXPECT_FALSE(outline.contains(QPoint(30, 4))) << "above the body";
    EXPECT_TRUE(outline.contains(QPoint(58, 20)));
    EXPECT_FALSE(outline.contains(QPoint(0, 36))) << "the rounded corner";
}

TEST(BalloonTips, TooltipRequestShowsTheBalloonInsteadOfThePlainTip)
{
    FakeHost host;
    TipWindow w;
    kit::AddCustomToolTip(host, w.search, "Search this computer\r\nfor games", w.window.get());
    ASSERT_EQ(w.Tips().size(), 1u);
    EXPECT_EQ(w.Tips()[0]->Text(), "Search this computer\nfor games") << "line breaks kept";

    const QPoint cursor = w.search->mapToGlobal(QPoint(10, 5));
    AskForTip(w.search, cursor);
    kit::BalloonTip *tip = ShownTip(w);
    ASSERT_NE(tip, nullptr);
    // Qt's own tooltip must not appear beside the balloon.
    EXPECT_FALSE(QToolTip::isVisible());
    const QSize text = kit::BalloonTextExtent(tip->Text());
    EXPECT_GT(text.height(), kit::BalloonTextExtent("for games").height()) << "two lines";
    // Size and place follow from the two-line text extent and the cursor, as BalloonRect computes
    // them, and the mask is the outline for that size.
    EXPECT_EQ(tip->geometry(), kit::BalloonRect(cursor, text));
    EXPECT_EQ(tip->mask(), kit::BalloonOutline(tip->size()));

    // The pointer leaving the control hides the balloon.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w.search, &leave);
    EXPECT_FALSE(tip->isVisible());
    EXPECT_TRUE(host.errors.empty());
}

TEST(BalloonTips, BalloonIsEngravedTextOnTheTooltipColour)
{
    FakeHost host;
    TipWindow w;
    kit::AddCustomToolTip(host, w.search, "MMMM", w.window.get());
    AskForTip(w.search, w.search->mapToGlobal(QPoint(4, 4)));
    kit::BalloonTip *tip = ShownTip(w);
    ASSERT_NE(tip, nullptr);
    // Painted over magenta, so untouched pixels can be told from painted ones.
    QImage image(tip->size(), QImage::Format_RGB32);
    image.fill(Qt::magenta);
    QPainter painter(&image);
    tip->PaintBalloon(painter);
    painter.end();
    const QColor background = QApplication::palette().color(QPalette::ToolTipBase);
    // A point in the body near the right edge, away from the text, has the plain ToolTipBase
    // colour.
    EXPECT_EQ(image.pixelColor(tip->width() - 6, tip->height() / 2 + 4), background);
    EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::magenta)) << "outside the outline nothing is painted";
    // The middle of the bottom row is the dark grey frame.
    EXPECT_EQ(image.pixelColor(tip->width() / 2, tip->height() - 1), QColor(64, 64, 64)) << "the frame";
    const QColor ink = QApplication::palette().color(QPalette::ToolTipText);
    bool inked = false;
    // Looks in the text area for at least one pixel exactly in the ToolTipText colour.
    for (int x = 7; x < tip->width() - 8 && !inked; ++x)
        for (int y = 15; y < tip->height() - 8 && !inked; ++y)
            inked = image.pixelColor(x, y) == ink;
    EXPECT_TRUE(inked) << "the text in the tooltip text colour";
}

TEST(BalloonTips, OnlyWindowsLoadedWhileTheSettingIsOnGetTips)
{
    FakeHost host;
    host.enableTooltips = false;
    TipWindow off;
    // With the setting off, AddCustomToolTips returns false and adds no balloons.
    EXPECT_FALSE(kit::AddCustomToolTips(host, off.window.get(), {{off.search, "Search"}, {off.refresh, "Refresh"}}));
    host.enableTooltips = true; // switched on while the window is open: it keeps having none
    AskForTip(off.search, off.search->mapToGlobal(QPoint(2, 2)));
    EXPECT_TRUE(off.Tips().empty());

    // The same window opened twice: each showing has its own working tips.
    for (int showing = 0; showing < 2; ++showing) {
        SCOPED_TRACE(showing);
        TipWindow on;
        EXPECT_TRUE(kit::AddCustomToolTips(host, on.window.get(), {{on.search, "Search"}, {on.refresh, "Refresh"}}));
        EXPECT_EQ(on.Tips().size(), 2u);
        AskForTip(on.refresh, on.refresh->mapToGlobal(QPoint(2, 2)));
        kit::BalloonTip *tip = ShownTip(on);
        ASSERT_NE(tip, nullptr);
        EXPECT_EQ(tip->Text(), "Refresh");
    }
}

TEST(BalloonTips, MissingControlIsReportedAndSkipped)
{
    FakeHost host;
    TipWindow w;
    kit::AddCustomToolTip(host, nullptr, "Search", w.window.get());
    ASSERT_EQ(host.errors.size(), 1u);
    // rfind with position 0 equals 0 only when the report starts with the routine's name.
    EXPECT_EQ(host.errors[0].rfind("basToolTips.AddCustomToolTip", 0), 0u);
    EXPECT_TRUE(w.Tips().empty());
}

} // namespace
