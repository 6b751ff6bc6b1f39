// Hover needs a real pointer: the widget under the cursor comes from the X server.
#include "windowfixture.h"

#include <QApplication>
#include <QCursor>
#include <QTest>

#include <gtest/gtest.h>

namespace ksdownload::test {
namespace {

void PointAt(QWidget *widget, QPoint local)
{
    QCursor::setPos(widget->mapToGlobal(local));
    QTest::qWait(120); // the window's own 50 ms tick has run at least once
}

TEST(DownloadWindowHover, ButtonsLightUpAndTheHandShowsOverHotControls)
{
    LoadedWindow loaded;
    frmDownload &window = *loaded.window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    kit::PictureButton *cancel = loaded.Button("butCancel");
    kit::PictureButton *pause = loaded.Button("butPause");
    kit::PictureButton *control = loaded.Button("butControl");

    PointAt(cancel, cancel->rect().center());
    EXPECT_TRUE(LoadedWindow::Shows(cancel->Picture(), "skin/cancel-over.png"));
    EXPECT_TRUE(LoadedWindow::Shows(pause->Picture(), "skin/pause.png"));
    EXPECT_TRUE(window.HandShown());

    PointAt(pause, pause->rect().center());
    EXPECT_TRUE(LoadedWindow::Shows(cancel->Picture(), "skin/cancel.png"));
    EXPECT_TRUE(LoadedWindow::Shows(pause->Picture(), "skin/pause-over.png"));

    // The title-bar control is hot, but keeps its picture.
    PointAt(control, control->rect().center());
    EXPECT_TRUE(window.HandShown());
    EXPECT_TRUE(LoadedWindow::Shows(control->Picture(), "skin/control.png"));

    PointAt(&window, QPoint(300, 50));
    EXPECT_FALSE(window.HandShown());
    EXPECT_EQ(window.cursor().shape(), Qt::ArrowCursor);
    EXPECT_TRUE(LoadedWindow::Shows(cancel->Picture(), "skin/cancel.png"));
}

TEST(DownloadWindowHover, WhilePausedThePauseButtonShowsResumeUnderTheCursorAndAway)
{
    LoadedWindow loaded;
    frmDownload &window = *loaded.window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    loaded.session->butPause_Click();
    kit::PictureButton *pause = loaded.Button("butPause");

    PointAt(pause, pause->rect().center());
    EXPECT_TRUE(LoadedWindow::Shows(pause->Picture(), "skin/resume-over.png"));
    PointAt(&window, QPoint(300, 50));
    EXPECT_TRUE(LoadedWindow::Shows(pause->Picture(), "skin/resume.png"));
}

TEST(DownloadWindowHover, TheOutlineCutsTheCornersOnTheServer)
{
    LoadedWindow loaded;
    loaded.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(loaded.window));
    EXPECT_EQ(QApplication::widgetAt(loaded.window->mapToGlobal(QPoint(1, 1))), nullptr);
    EXPECT_EQ(QApplication::widgetAt(loaded.window->mapToGlobal(QPoint(300, 50))), loaded.window);
}

} // namespace
} // namespace ksdownload::test
