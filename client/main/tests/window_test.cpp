// The Qt window: every control of the definition, placed in pixels, with the design pictures and
// the skin's.
#include "main/testsupport/fakekit.h"

#include "main/frmmain.h"
#include "main/mainlayout.h"
#include "main/picturebox.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

namespace Kestrune::test {
namespace {

TEST(MainWindow, LoadsPlacesAndShowsTheFirstScreen)
{
    FakeHost host;
    frmMain window(host);
    window.Load();
    EXPECT_TRUE(host.kit.errors.empty()) << host.kit.errors.front();
    for (const ControlDefinition &definition : MainControlTable())
        EXPECT_NE(window.Control(definition.name), nullptr) << definition.name;
    EXPECT_EQ(window.size(), QSize(788, 572));
    EXPECT_EQ(window.Control("brwMain")->geometry(), QRect(-3, 34, 528, 401));
    EXPECT_EQ(window.Control("butLogin")->geometry(), QRect(39, 61, 141, 28));
    EXPECT_FALSE(window.Control("picIntroduction")->isHidden());
    EXPECT_TRUE(window.Control("picBoxBrowser")->isHidden());
    EXPECT_FALSE(window.Picture("picIntroduction").isNull());
    EXPECT_EQ(window.Shell().intScreen, 1);
    EXPECT_EQ(static_cast<QComboBox *>(window.Control("cboXSLT(0)"))->count(), 2);
    EXPECT_TRUE(window.Outline().contains(QPoint(400, 300)));
    EXPECT_FALSE(window.Outline().contains(QPoint(7, 5))); // the rounded top-left corner
    EXPECT_FALSE(window.Outline().contains(QPoint(2, 300)));
    window.Unload();
}

TEST(MainWindow, ThePictureButtonsAnswerAMouseClick)
{
    FakeHost host;
    frmMain window(host);
    window.Load();
    window.show();
    host.log.clear();
    QTest::mouseClick(window.Control("butPreferences"), Qt::LeftButton);
    QTest::mouseClick(window.Control("butSignUp"), Qt::LeftButton);
    EXPECT_NE(std::find(host.log.begin(), host.log.end(), "ShowPreferences"), host.log.end());
    EXPECT_NE(std::find(host.log.begin(), host.log.end(), "PrepareConnection"), host.log.end());
    QTest::mouseClick(window.Control("butLogin"), Qt::LeftButton);
    EXPECT_EQ(host.kit.loginWindowOwners.size(), 1u);
    // The about window is modal: it is closed as soon as it shows.
    bool shown = false;
    QTimer::singleShot(0, [&] {
        if (QWidget *about = QApplication::activeModalWidget()) {
            shown = true;
            about->close();
        }
    });
    QTest::mouseClick(window.Control("butAbout"), Qt::LeftButton);
    EXPECT_TRUE(shown);
    // A right click is no click.
    QTest::mouseClick(window.Control("butLogin"), Qt::RightButton);
    EXPECT_EQ(host.kit.loginWindowOwners.size(), 1u);
    window.Unload();
}

TEST(MainWindow, SkinPicturesAndTheScaledLogo)
{
    FakeHost host;
    host.kit.skin = "miro002";
    host.kit.factor = 0.8;
    frmMain window(host);
    window.Load();
    window.Shell().DisplayGraphics(5);
    EXPECT_EQ(window.Picture("picTabs").toImage(), window.Picture("swpTabGames").toImage());
    EXPECT_EQ(window.Picture("picLogo").toImage(), window.Picture("swpLogo002").toImage());
    // 900, 6000, 1280 x 1280 twips at 0.8 and 15 twips a pixel.
    EXPECT_EQ(window.Control("picLogo")->geometry(), QRect(48, 320, 68, 68));
    EXPECT_EQ(window.size(), QSize(631, 458));

    FakeHost kovex;
    kovex.kit.skin = "KVX001";
    frmMain partner(kovex);
    partner.Load();
    EXPECT_EQ(partner.Picture("Background").toImage(), partner.Picture("sknKovexBackground").toImage());
    EXPECT_NE(partner.Picture("Background").toImage(), window.Picture("Background").toImage());
}

// On the web screens the badge shares the bottom row with the web-page buttons: they take the
// clicks over it, and it shows where they leave it free.
TEST(MainWindow, TheWebButtonsLieAboveTheBadge)
{
    FakeHost host;
    host.useAVTool = true;
    host.avToolPath = "C:\\FSAV\\fsav.exe";
    frmMain window(host);
    window.Load();
    window.show();
    for (int32_t screen : {7, 8}) {
        SCOPED_TRACE(screen);
        window.Shell().DisplayGraphics(screen);
        QWidget *badge = window.Control("PicFSecure");
        ASSERT_FALSE(badge->isHidden());
        const QPoint free(badge->geometry().right(), badge->geometry().center().y());
        for (const char *name : {"butBrowserRefresh", "butBrowserBack", "butBrowserFwd", "butBrowserHome"}) {
            QWidget *button = window.Control(name);
            ASSERT_FALSE(button->isHidden()) << name;
            EXPECT_EQ(window.childAt(button->geometry().center()), button) << name;
            ASSERT_FALSE(button->geometry().contains(free)) << name;
        }
        EXPECT_EQ(window.childAt(free), badge);
    }
    window.Unload();
}

TEST(MainWindow, StatusLabelTakesTheColour)
{
    FakeHost host;
    host.startupScreen = false;
    frmMain window(host);
    window.Load();
    auto *status = static_cast<QLabel *>(window.Control("lblStatus"));
    EXPECT_EQ(status->text(), "Offline");
    EXPECT_EQ(status->palette().color(QPalette::WindowText), QColor(102, 0, 0));
    EXPECT_FALSE(window.Control("lblStatus")->isHidden());
}

} // namespace
} // namespace Kestrune::test
