// Hover needs a real pointer: the widget under the cursor comes from the X server.
#include "windowfixture.h"

#include <QApplication>
#include <QCursor>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace ksdownload::test {
namespace {

// A minute for each wait; qWaitFor returns as soon as its condition holds, so this figure only
// bounds a slow or stalled display.
constexpr int kGenerousMs = 60000;

// Moves the pointer, then waits until the window's own 50 ms tick shows what it must there.
void PointAt(QWidget *widget, QPoint local, const std::function<bool()> &shown)
{
    // setPos takes screen coordinates, so the widget-local point is first mapped to global ones;
    // which widget is under the cursor then comes from the X server, not from a synthetic event.
    QCursor::setPos(widget->mapToGlobal(local));
    // A failed wait is recorded but the test goes on, so the checks after it still run.
    EXPECT_TRUE(QTest::qWaitFor(shown, kGenerousMs));
}

TEST(DownloadWindowHover, ButtonsLightUpAndTheHandShowsOverHotControls)
{
    LoadedWindow loaded;
    frmDownload &window = *loaded.window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kGenerousMs));
    kit::PictureButton *cancel = loaded.Button("butCancel");
    kit::PictureButton *pause = loaded.Button("butPause");
    kit::PictureButton *control = loaded.Button("butControl");

    // Over cancel, only cancel switches to its over picture; pause keeps its plain one.
    PointAt(cancel, cancel->rect().center(), [&] { return LoadedWindow::Shows(cancel->Picture(), "skin/cancel-over.png"); });
    EXPECT_TRUE(LoadedWindow::Shows(pause->Picture(), "skin/pause.png"));
    EXPECT_TRUE(window.HandShown());

    PointAt(pause, pause->rect().center(), [&] { return LoadedWindow::Shows(pause->Picture(), "skin/pause-over.png"); });
    // Moving on to pause returns cancel to its plain picture.
    EXPECT_TRUE(LoadedWindow::Shows(cancel->Picture(), "skin/cancel.png"));

    // The title-bar control is hot, but keeps its picture.
    PointAt(control, control->rect().center(), [&] { return LoadedWindow::Shows(pause->Picture(), "skin/pause.png"); });
    EXPECT_TRUE(window.HandShown());
    EXPECT_TRUE(LoadedWindow::Shows(control->Picture(), "skin/control.png"));

    // (300, 50) is a spot of the window with no hot control, so the wait ends once the hand is
    // gone, and the cursor must then be the plain arrow.
    PointAt(&window, QPoint(300, 50), [&] { return !window.HandShown(); });
    EXPECT_EQ(window.cursor().shape(), Qt::ArrowCursor);
    EXPECT_TRUE(LoadedWindow::Shows(cancel->Picture(), "skin/cancel.png"));
}

TEST(DownloadWindowHover, WhilePausedThePauseButtonShowsResumeUnderTheCursorAndAway)
{
    LoadedWindow loaded;
    frmDownload &window = *loaded.window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kGenerousMs));
    // Once paused, the pause button's pictures are the resume ones, both under the cursor and away
    // from it.
    loaded.session->butPause_Click();
    kit::PictureButton *pause = loaded.Button("butPause");

    PointAt(pause, pause->rect().center(), [&] { return LoadedWindow::Shows(pause->Picture(), "skin/resume-over.png"); });
    PointAt(&window, QPoint(300, 50), [&] { return LoadedWindow::Shows(pause->Picture(), "skin/resume.png"); });
}

TEST(DownloadWindowHover, TheOutlineCutsTheCornersOnTheServer)
{
    LoadedWindow loaded;
    loaded.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(loaded.window, kGenerousMs));
    // The corner pixel lies outside the window's shape, so the server finds no widget of the
    // application there, while (300, 50) lies inside it.
    EXPECT_EQ(QApplication::widgetAt(loaded.window->mapToGlobal(QPoint(1, 1))), nullptr);
    EXPECT_EQ(QApplication::widgetAt(loaded.window->mapToGlobal(QPoint(300, 50))), loaded.window);
}

} // namespace
} // namespace ksdownload::test
