// The download window on the kit, on the offscreen platform: its layout at each display factor,
// outline, co-brand pictures, pause pictures, title-bar control, Escape and dragging; and the
// tool's message window.
#include "windowfixture.h"

#include "messagewindow.h"
#include "progressbar.h"

#include "com/error.h"
#include "kit/frmgeneric.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace ksdownload::test {
namespace {

// Casts without checking, so the named control must be a QLabel.
QString LabelText(const frmDownload &window, const char *name)
{
    return static_cast<QLabel *>(window.Control(name))->text();
}

TEST(DownloadWindow, LaysOutTheDesignAtEachDisplayFactor)
{
    // Each row holds the expected results at one display factor. The 0.8 sizes and geometries are
    // the 1.0 values times 0.8, rounded to the nearest pixel: for example, the cancel height 17 ×
    // 0.8 = 13.6 → 14 and the width 398 × 0.8 = 318.4 → 318.
    const struct {
        double factor;
        QSize size;
        QRect cancel, pause, control, progress;
        // inside must lie within the outline, and cutAway, near the top-right edge, must fall
        // outside it.
        QPoint inside, cutAway;
    } cases[] = {
        {1.0, {398, 278}, {115, 235, 49, 17}, {183, 235, 102, 17}, {349, 8, 36, 22}, {83, 81, 294, 11}, {200, 140},
         {396, 2}},
        {0.8, {318, 222}, {92, 188, 39, 14}, {147, 188, 82, 14}, {279, 6, 29, 18}, {66, 65, 235, 9}, {160, 112},
         {317, 1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.factor);
        // Each case builds a fresh window, so nothing carries over between factors.
        LoadedWindow loaded(c.factor);
        frmDownload &window = *loaded.window;
        EXPECT_EQ(window.size(), c.size);
        EXPECT_EQ(window.Control("butCancel")->geometry(), c.cancel);
        EXPECT_EQ(window.Control("butPause")->geometry(), c.pause);
        EXPECT_EQ(window.Control("butControl")->geometry(), c.control);
        EXPECT_EQ(window.Control("VexProgressBar1")->geometry(), c.progress);
        // The font scales with the layout: 8.25 points at 1.0 and 6.6 at 0.8.
        EXPECT_DOUBLE_EQ(window.Control("lblSource")->font().pointSizeF(), 8.25 * c.factor);
        // The outline: its 20 points, the corners cut away.
        EXPECT_TRUE(window.mask().contains(c.inside));
        // The top-left corner is outside the outline at every factor.
        EXPECT_FALSE(window.mask().contains(QPoint(0, 0)));
        EXPECT_FALSE(window.mask().contains(c.cutAway));
        EXPECT_EQ(window.windowTitle(), "Kestrune Downloader");
        EXPECT_EQ(LabelText(window, "lblTransferTitle"), "Transfer Rate   :");
        // Skin "0" names no co-brand, so the plain background is expected.
        EXPECT_TRUE(LoadedWindow::Shows(window.Background(), "skin/download.png"));
    }
}

TEST(DownloadWindow, CoBrandPicturesFollowTheSkinInAnyCase)
{
    // Codes match without regard to case: "kvx001" and "KVX001" give the same pictures. "OPLA002"
    // gets the plain pictures, just as "0" does.
    const struct {
        const char *skin;
        const char *background;
        const char *control;
    } cases[] = {
        {"kvx001", "skin/download-kovex.png", "skin/control-kovex.png"},
        {"KVX001", "skin/download-kovex.png", "skin/control-kovex.png"},
        {"Opla001", "skin/download-opla.png", "skin/control-opla.png"},
        {"0", "skin/download.png", "skin/control.png"},
        {"OPLA002", "skin/download.png", "skin/control.png"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.skin);
        LoadedWindow loaded(1.0, c.skin);
        EXPECT_TRUE(LoadedWindow::Shows(loaded.window->Background(), c.background));
        EXPECT_TRUE(LoadedWindow::Shows(loaded.Button("butControl")->Picture(), c.control));
    }
}

TEST(DownloadWindow, PauseButtonShowsTheResumePicturesWhilePaused)
{
    LoadedWindow loaded;
    loaded.window->show();
    // (300,50) is the background point that DragsByTheBackgroundOnly accepts. Hovering there puts
    // the pointer over no button, so the pause button shows its default picture.
    const QPoint away = loaded.window->mapToGlobal(QPoint(300, 50));
    loaded.window->HoverTickAt(away);
    EXPECT_TRUE(LoadedWindow::Shows(loaded.Button("butPause")->Picture(), "skin/pause.png"));

    // A new hover tick follows the pause, so the button's picture is read in the paused state.
    loaded.session->butPause_Click();
    ASSERT_TRUE(loaded.session->Paused());
    loaded.window->HoverTickAt(away);
    EXPECT_TRUE(LoadedWindow::Shows(loaded.Button("butPause")->Picture(), "skin/resume.png"));
    // ShowOver(true) gives the hovered look without moving the pointer. While paused, this yields
    // the resume hover picture, and the cancel button keeps its default.
    loaded.Button("butPause")->ShowOver(true);
    EXPECT_TRUE(LoadedWindow::Shows(loaded.Button("butPause")->Picture(), "skin/resume-over.png"));
    EXPECT_TRUE(LoadedWindow::Shows(loaded.Button("butCancel")->Picture(), "skin/cancel.png"));
}

// A release on the control: the left half minimises, the right half closes by the cancel rule
// (a running download is asked to stop); the top edge and other buttons do nothing.
TEST(DownloadWindow, TitleBarControlMinimisesOrCloses)
{
    // Minimised and Cancelling are checked through their visible effects: the window state and the
    // status label text.
    enum class Expect { Minimised, Cancelling, Nothing };
    // At 15 twips a pixel, x = 18 is 270 twips, the last minimise twip, and x = 19 is 285, a close
    // twip. (35,21) is (525,315), still in the close zone. A 0 on either axis is 0 twips, outside
    // every zone, matching TitleBarControlZones.
    const struct {
        Qt::MouseButton button;
        QPoint at; // pixels in the control at factor 1.0: 15 twips each
        Expect expect;
    } cases[] = {
        {Qt::LeftButton, {1, 10}, Expect::Minimised},   {Qt::LeftButton, {18, 10}, Expect::Minimised},
        {Qt::LeftButton, {19, 10}, Expect::Cancelling}, {Qt::LeftButton, {35, 21}, Expect::Cancelling},
        {Qt::LeftButton, {0, 10}, Expect::Nothing},     {Qt::LeftButton, {10, 0}, Expect::Nothing},
        {Qt::RightButton, {25, 10}, Expect::Nothing},   {Qt::MiddleButton, {5, 10}, Expect::Nothing},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.at.x() << "," << c.at.y() << " button " << c.button);
        LoadedWindow loaded;
        loaded.window->show();
        // QTest::mouseClick sends a press and a release at the given point, in the button's own
        // coordinates.
        QTest::mouseClick(loaded.Button("butControl"), c.button, {}, c.at);
        EXPECT_EQ(loaded.window->isMinimized(), c.expect == Expect::Minimised);
        // Only a left release in the right half starts a cancel, and it shows as the status
        // label's text.
        EXPECT_EQ(LabelText(*loaded.window, "lblStatusTitle") == "Cancelling...", c.expect == Expect::Cancelling);
    }
}

TEST(DownloadWindow, EscapeCancelsAndTheSystemCloseFollowsTheCloseZone)
{
    LoadedWindow escaped;
    // The key press is sent straight to the window, which is never shown or focused.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(escaped.window, &escape);
    EXPECT_EQ(LabelText(*escaped.window, "lblStatusTitle"), "Cancelling...");

    // Closed by the window system while a download runs: asked to stop, the window stays.
    LoadedWindow closed;
    closed.window->show();
    // close() returns false because the close is refused while the download runs. The request
    // becomes a cancel instead, as the label shows.
    EXPECT_FALSE(closed.window->close());
    EXPECT_EQ(LabelText(*closed.window, "lblStatusTitle"), "Cancelling...");
    EXPECT_TRUE(closed.window->isVisible());
}

TEST(DownloadWindow, DragsByTheBackgroundOnly)
{
    LoadedWindow loaded;
    frmDownload &window = *loaded.window;
    // At factor 1.0, (300,50) lies outside the buttons and the progress bar.
    EXPECT_TRUE(window.BeginDrag(QPoint(300, 50)));
    // The centre of each control surely lies on that control. A label refuses the drag just as the
    // buttons do.
    EXPECT_FALSE(window.BeginDrag(window.Control("lblSource")->geometry().center()));
    EXPECT_FALSE(window.BeginDrag(window.Control("butCancel")->geometry().center()));
    EXPECT_FALSE(window.BeginDrag(window.Control("butControl")->geometry().center()));
}

TEST(DownloadWindow, ProgressFollowsTheTransfer)
{
    LoadedWindow loaded;
    // The values read back exactly as set.
    loaded.window->SetProgressMaximum(102400);
    loaded.window->SetProgressValue(40960);
    EXPECT_EQ(loaded.window->Progress().Maximum(), 102400);
    EXPECT_EQ(loaded.window->Progress().Value(), 40960);
    // FitText measures in the window's font, which scales with the labels.
    EXPECT_GT(loaded.window->TextWidth("patch-7.exe"), 0);
    EXPECT_EQ(loaded.window->LabelWidth(DownloadView::Label::Destination), 233);
}

// The tool's message window is the kit's, with the tool's values: no answer from OK, the text as
// written.
TEST(ToolMessageWindow, AnswersYesNoAndNothingForOK)
{
    const struct {
        bool question;
        const char *button;
        std::optional<int32_t> answer;
    } cases[] = {{true, "butYes", 6}, {true, "butNo", 7}, {false, "butOK", std::nullopt}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        ToolKitHost host(1.0, "0");
        KitMessageWindow messages(host);
        // The text carries &, ' and a markup tag, to check that it reaches the label unchanged.
        const std::string text = "Tom & Jerry's <b>patch</b> already exists";
        QString shownText, caption;
        // Starts true, so the check fails if no visible message window is ever found.
        bool taskbarButton = true;
        // Queued before the modal call, the timer acts while ShowModal waits for an answer. It
        // finds the visible generic window, records its text, caption and flags, and clicks the
        // case's button to give the answer.
        QTimer::singleShot(0, [&] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                auto *window = dynamic_cast<kit::frmGeneric *>(top);
                if (window == nullptr || !window->isVisible())
                    continue;
                shownText = static_cast<QLabel *>(window->Control("lblMessage"))->text();
                caption = window->windowTitle();
                // A window type of exactly Qt::Tool counts as having no taskbar button.
                taskbarButton = (window->windowFlags() & Qt::WindowType_Mask) != Qt::Tool;
                static_cast<kit::PictureButton *>(window->Control(c.button))->Click();
            }
        });
        // Yes and No give the listed answers, and OK gives none.
        EXPECT_EQ(messages.ShowModal(text, c.question), c.answer);
        EXPECT_EQ(shownText.toStdString(), text);
        EXPECT_EQ(caption, "Message form");
        EXPECT_FALSE(taskbarButton);
    }
}

TEST(ToolKitHost, WindowErrorsReachTheToolsErrorEntry)
{
    FakeMessages messages;
    ToolEnvironment environment = DefaultEnvironment();
    environment.messages = &messages;
    Program program(std::move(environment));
    // With no program set on the host, an error still returns GoOn but marks no program.
    ToolKitHost host(1.0, "0");
    EXPECT_EQ(host.HandleError(com::Error(5, "src", "before"), "frmDownload", "tmrMain_Timer",
                               kit::ProcedureKind::EventHandler),
              kit::ErrorAction::GoOn);
    EXPECT_FALSE(program.ErrorSeen());

    // Once the program is linked, a failing routine marks the program's error state. A failing
    // event handler also has its description shown through the tool's messages.
    host.SetProgram(&program);
    EXPECT_EQ(host.HandleError(com::Error(5, "src", "routine failed"), "basSkin", "ScaleObjects",
                               kit::ProcedureKind::Routine),
              kit::ErrorAction::GoOn);
    EXPECT_TRUE(program.ErrorSeen());
    host.HandleError(com::Error(5, "src", "handler failed"), "frmDownload", "tmrMain_Timer",
                     kit::ProcedureKind::EventHandler);
    // Each entry in shown is a pair whose first item is the message text, so the last one must be
    // the handler's description.
    ASSERT_FALSE(messages.shown.empty());
    EXPECT_EQ(messages.shown.back().first, "handler failed");
}

} // namespace
} // namespace ksdownload::test
