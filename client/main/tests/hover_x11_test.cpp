// The main window's hover tick under a real pointer on a virtual X display: the Over picture and
// the hand follow the pointer, and a tick that changes nothing draws nothing.
#include "main/testsupport/fakekit.h"

#include "main/frmmain.h"

#include <QCursor>
#include <QTest>

#include <gtest/gtest.h>

namespace Kestrune::test {
namespace {

// Counts the paints of one control.
class Paints : public QObject {
public:
    explicit Paints(QWidget *control) { control->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        count += event->type() == QEvent::Paint;
        return false;
    }
};

bool Shows(frmMain &window, const char *control, const char *holder)
{
    return window.Picture(control).cacheKey() == window.Picture(holder).cacheKey();
}

TEST(MainWindowHover, FollowsThePointerAndDrawsOnlyChanges)
{
    // Each step waits for the 50 ms tick to show it, however long a busy machine makes that take.
    constexpr int generousMs = 60000;
    FakeHost host;
    frmMain window(host);
    window.Load();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, generousMs));
    QWidget *button = window.Control("butGetLatest");
    ASSERT_TRUE(button->isVisible());
    // The session opens or closes: the login button's face follows within a tick, wherever the
    // pointer is; so once it has, a tick has run with the pointer where it is now.
    const auto tickRan = [&] {
        host.sessionID = host.sessionID > 0 ? 0 : 7;
        const char *face = host.sessionID > 0 ? "swpLogoutDefault" : "swpLoginDefault";
        return QTest::qWaitFor([&] { return Shows(window, "butLogin", face); }, generousMs);
    };
    // The pointer moved: the window hears of it from the display, maybe ticks later, so what the
    // move must show is waited for, not a tick.
    const auto movedTo = [&](QPoint place, const char *picture, int16_t pointer) {
        QCursor::setPos(place);
        return QTest::qWaitFor(
            [&] { return Shows(window, "butGetLatest", picture) && window.MousePointer() == pointer; }, generousMs);
    };
    const QPoint overButton = button->mapToGlobal(button->rect().center());

    EXPECT_TRUE(movedTo(overButton, "swpGetLatestOver", PointerCustom));
    EXPECT_TRUE(Shows(window, "butLogin", "swpLoginDefault"));

    // Resting there, the ticks give the same pictures and draw nothing.
    EXPECT_TRUE(tickRan());
    Paints paints(button);
    EXPECT_TRUE(tickRan());
    EXPECT_EQ(paints.count, 0);

    // From the button to the window's background, and from the button to outside the window: no
    // hot control.
    for (const QPoint place : {window.mapToGlobal(QPoint(300, 20)), window.mapToGlobal(QPoint(-40, -40))}) {
        EXPECT_TRUE(movedTo(overButton, "swpGetLatestOver", PointerCustom));
        EXPECT_TRUE(movedTo(place, "swpGetLatestDefault", PointerDefault));
    }
    EXPECT_GT(paints.count, 0); // the button went back to its Default picture

    // Busy: the hourglass, and the hand over Cancel only.
    window.Shell().fBusy = true;
    EXPECT_TRUE(movedTo(overButton, "swpGetLatestOver", PointerHourglass));
    window.Shell().fBusy = false;
    window.Unload();
}

} // namespace
} // namespace Kestrune::test
