// The Qt window with a tray icon: the kit's tray object over a fake notification area (the
// offscreen platform has none), the window's keys and its caption box.
#include "main/testsupport/fakekit.h"

#include "main/frmmain.h"
#include "main/kittrayicon.h"
#include "main/maintray.h"

#include "kit/systray.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace Kestrune::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class FakeArea final : public kit::TrayBackend {
public:
    explicit FakeArea(bool &shown) : m_shown(shown) {}
    bool Available() const override { return true; }
    void Add(const QIcon *, const QString *) override { m_shown = true; }
    void ModifyIcon(const QIcon &) override {}
    void ModifyTip(const QString &) override {}
    void Delete() override { m_shown = false; }

private:
    bool &m_shown;
};

class TrayFakeHost : public FakeHost {
public:
    std::unique_ptr<TrayIcon> CreateSysTray(TrayIconEvents &events) override
    {
        return std::make_unique<KitTrayIcon>(kit, window, events, std::make_unique<FakeArea>(iconShown), &hook);
    }
    QWidget *window = nullptr;
    kit::TrayHook hook;
    bool iconShown = false;
};

class TrayWindowTest : public ::testing::Test {
protected:
    TrayWindowTest()
    {
        host.autoSystemTray = true;
        host.window = &window;
        window.Load();
        window.show();
        host.log.clear();
    }
    ~TrayWindowTest() override { window.Unload(); }

    void ReleaseOnCaptionBox(double x)
    {
        QWidget *box = window.Control("picControlBox");
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(x, 5), box->mapToGlobal(QPointF(x, 5)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(box, &release);
    }

    TrayFakeHost host;
    frmMain window{host};
};

TEST_F(TrayWindowTest, ClosesToTheTrayAndComesBackOnADoubleClick)
{
    ASSERT_TRUE(window.Shell().InTray());
    ASSERT_TRUE(host.iconShown);
    // The close area, 1066 to 1380 design twips: 80 pixels at 15 twips a pixel.
    ReleaseOnCaptionBox(80);
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(host.iconShown);
    EXPECT_THAT(host.log, ElementsAre("UserLogout"));

    host.hook.SubWndProc(kit::TrayCallbackMessage, kit::SysTray::IconId, kit::LeftButtonDoubleClick);
    EXPECT_TRUE(window.isVisible());
}

TEST_F(TrayWindowTest, TheMenusExitClosesTheProgram)
{
    host.hook.SubWndProc(kit::TrayCallbackMessage, kit::SysTray::IconId, kit::RightButtonDown);
    EXPECT_THAT(host.log, ElementsAre("CreateSystemMenu 0 1", "PopupSystemMenu"));
    host.log.clear();
    host.hook.SubWndProc(kit::CommandMessage, 0x200A, 0);
    EXPECT_THAT(host.log, ElementsAre("CloseApp"));
}

TEST_F(TrayWindowTest, TheMinimiseAreaMinimises)
{
    ReleaseOnCaptionBox(60); // 900 design twips
    EXPECT_TRUE(window.windowState() & Qt::WindowMinimized);
    window.Shell().Tray().kstSysTray_MenuClick(3); // Launch: shown and restored
    EXPECT_FALSE(window.windowState() & Qt::WindowMinimized);
}

TEST_F(TrayWindowTest, KeysReachTheWindowOnceBeforeItsControls)
{
    int searches = 0;
    window.Shell().jobs.butGamesSearch_Click = [&] { ++searches; };
    QWidget *list = window.Control("cboXSLT(0)");
    list->show();
    list->setFocus();
    ASSERT_NE(window.windowHandle(), nullptr);
    // As the window system delivers it: to the window, which hands it to its controls.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_S, Qt::AltModifier | Qt::ControlModifier);
    QApplication::sendEvent(window.windowHandle(), &press);
    EXPECT_EQ(searches, 1);
    QKeyEvent plain(QEvent::KeyPress, Qt::Key_S, Qt::NoModifier);
    QApplication::sendEvent(window.windowHandle(), &plain);
    // A key sent to a control alone never passed the window.
    QKeyEvent direct(QEvent::KeyPress, Qt::Key_S, Qt::AltModifier);
    QApplication::sendEvent(list, &direct);
    EXPECT_EQ(searches, 1);
}

TEST_F(TrayWindowTest, TheWindowSystemsCloseIsTheProgramsClose)
{
    window.close();
    EXPECT_THAT(host.log, ElementsAre("CloseApp"));
    EXPECT_FALSE(window.Unloaded());
}

} // namespace
} // namespace Kestrune::test
