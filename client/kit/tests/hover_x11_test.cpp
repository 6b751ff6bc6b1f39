// Hover needs a real pointer: the window under the cursor comes from the X server.
#include "fakehost.h"
#include "kit/frmerror.h"
#include "kit/picturebutton.h"

#include <QApplication>
#include <QCursor>
#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr int kGenerousMs = 60000;

TEST(Hover, OverPictureAndHandUnderTheCursorDefaultAway)
{
    FakeHost host;
    kit::frmError window(host, nullptr, "", "");
    window.Load();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kGenerousMs));
    auto *close = static_cast<kit::PictureButton *>(window.Control("butClose"));

    // Each move is shown by the window's own 50 ms tick, however long a busy machine makes it wait.
    QCursor::setPos(close->mapToGlobal(close->rect().center()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return close->ShowsOver(); }, kGenerousMs));
    EXPECT_TRUE(window.HandShown());
    EXPECT_EQ(window.cursor().shape(), Qt::BitmapCursor);

    QCursor::setPos(window.mapToGlobal(QPoint(20, 75)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !close->ShowsOver(); }, kGenerousMs));
    EXPECT_FALSE(window.HandShown());
    EXPECT_EQ(window.cursor().shape(), Qt::ArrowCursor);
}

TEST(Hover, MaskIsTheOutlineOnTheServer)
{
    FakeHost host;
    kit::frmError window(host, nullptr, "", "");
    window.Load();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kGenerousMs));
    // A point cut away by the outline belongs to no window of ours.
    EXPECT_EQ(QApplication::widgetAt(window.mapToGlobal(QPoint(1, 1))), nullptr);
    EXPECT_EQ(QApplication::widgetAt(window.mapToGlobal(QPoint(20, 75))), &window);
}

} // namespace
