// Where the windows land on a real X screen: at any scale (the test also runs with QT_SCALE_FACTOR
// set), every window starts inside the screen's available area, its caption row on the screen.
#include "fakehost.h"
#include "kit/frmabout.h"
#include "kit/frmerror.h"
#include "kit/frmgeneric.h"
#include "kit/frmsplashin.h"
#include "kit/frmsplashout.h"
#include "kit/frmversioninfo.h"
#include "kit/skin.h"

#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// However long a busy machine makes the X server take.
constexpr int kGenerousMs = 60000;

// The smallest window of the kit, with its layout applied again on demand (as the main window's
// screens do).
class Relaid final : public kit::frmError {
public:
    using kit::frmError::frmError;
    void LayOutAgain() { ApplyLayout(); }
};

TEST(Placement, EveryWindowStartsInsideTheAvailableArea)
{
    const std::pair<const char *, std::function<std::unique_ptr<kit::SkinnedWindow>(FakeHost &)>> windows[] = {
        {"frmGeneric", [](FakeHost &h) { return std::make_unique<kit::frmGeneric>(h, nullptr, "Text", false); }},
        {"frmError", [](FakeHost &h) { return std::make_unique<kit::frmError>(h, nullptr, "Title", "Text"); }},
        {"frmSplashIn", [](FakeHost &h) { return std::make_unique<kit::frmSplashIn>(h); }},
        {"frmSplashOut", [](FakeHost &h) { return std::make_unique<kit::frmSplashOut>(h); }},
        {"frmAbout", [](FakeHost &h) { return std::make_unique<kit::frmAbout>(h, nullptr); }},
        {"frmVersionInfo",
         [](FakeHost &h) {
             return std::make_unique<kit::frmVersionInfo>(h, nullptr, kit::VersionRows(),
                                                          [](const std::string &) { return std::string("1.0"); });
         }},
    };
    for (const auto &[name, make] : windows) {
        for (const double factor : {1.0, 0.8}) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(factor) + ", scale " +
                         qEnvironmentVariable("QT_SCALE_FACTOR", "1").toStdString());
            FakeHost host;
            host.factor = factor;
            const auto window = make(host);
            window->Load();
            window->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), kGenerousMs));
            const QRect area = kit::AvailableArea(window.get());
            const QRect placed = window->geometry();
            EXPECT_GE(placed.left(), area.left());
            EXPECT_GE(placed.top(), area.top());
            if (placed.width() <= area.width()) {
                EXPECT_LE(placed.right(), area.right());
            }
            if (placed.height() <= area.height()) {
                EXPECT_LE(placed.bottom(), area.bottom());
            }
            window->hide();
        }
    }
}

TEST(Placement, AWindowTheUserMovedStaysWhereItIsWhenLaidOutAgain)
{
    FakeHost host;
    Relaid window(host, nullptr, "Title", "Text");
    window.Load();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kGenerousMs));
    const QRect area = kit::AvailableArea(&window);
    const QPoint moved = area.topLeft() + QPoint(7, 9);
    window.move(moved);
    QTest::qWait(50);
    window.LayOutAgain();
    EXPECT_EQ(window.pos(), moved);
}

} // namespace
