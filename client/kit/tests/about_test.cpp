/*
 * Tests the About window's credits: how the text is split into lines, how the scroll places and
 * fades each line per tick, the figure's points, and a loaded frmAbout's timing, drawing, sizing,
 * closing and skin choice. Each fixture window gets an empty message pump and is driven by calling
 * tmrScroll_Timer directly, so a test controls every tick. FakeHost supplies the error list, scale
 * factor and skin identifier the window reads, and the tests change them before loading.
 */
#include "fakehost.h"
#include "kit/credits.h"
#include "kit/frmabout.h"
#include "kit/picturebutton.h"
#include "kit/shared.h"

#include <QApplication>
#include <QImage>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

std::string Lines(int count)
{
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += "Line " + std::to_string(i) + "\r\n";
    return text;
}

// The contrast ratio of two colours, as the readability guidelines for text measure it.
double Contrast(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        // Relative luminance per channel; white against black gives (1 + 0.05) / (0 + 0.05) = 21,
        // the largest contrast possible.
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(AboutCredits, OnlyCrLfEndedLinesAreHeld)
{
    using Held = std::vector<std::string>;
    // Only CRLF-ended text counts as a line: the unended trailing piece is dropped, and a lone LF
    // or CR stays inside a line.
    EXPECT_EQ(kit::SplitCredits("Qt 6\r\n\r\nlibxml2\r\ntrailing"), (Held{"Qt 6", "", "libxml2"}));
    EXPECT_EQ(kit::SplitCredits("no line end at all"), Held{});
    EXPECT_EQ(kit::SplitCredits("lone\nfeeds\rhere\r\n"), Held{"lone\nfeeds\rhere"});
    // 3005 lines are more than are kept; the split stops at MaxCreditLines.
    EXPECT_EQ(kit::SplitCredits(Lines(3005)).size(), kit::MaxCreditLines);
    const Held ours = kit::SplitCredits(kit::CreditsText());
    EXPECT_GT(ours.size(), 30u);
    EXPECT_EQ(ours.front(), "KESTRUNE");
}

TEST(AboutCredits, LinesRiseAPixelPerTickAndFade)
{
    // The first line starts 15 pixels under the second argument: 112 + 15 = 127, the value the
    // fade cases below rely on.
    kit::CreditsScroll scroll(3, 112, 112);
    auto frame = scroll.Lines();
    ASSERT_EQ(frame.lines.size(), 3u);
    EXPECT_EQ(frame.lines[0].top, 127) << "line 1 on the first tick";
    EXPECT_EQ(frame.lines[1].top, 142) << "a pitch of 15 pixels";
    EXPECT_EQ(frame.lines[0].colour, kit::CreditsWhite) << "below the visible area";
    for (int tick = 2; tick <= 17; ++tick) {
        scroll.Advance();
        frame = scroll.Lines();
    }
    EXPECT_EQ(frame.lines[0].top, 111) << "the bottom row on tick 17";

    const struct {
        int top;
        kit::ColourValue colour;
    } fades[] = {
        {111, kit::RGB(253, 253, 253)}, {56, kit::RGB(148, 154, 160)}, {2, kit::RGB(46, 57, 69)},
        {1, kit::CreditsBackground},    {-20, kit::CreditsBackground}, {112, kit::CreditsWhite},
    };
    for (const auto &f : fades) {
        SCOPED_TRACE(f.top);
        // A line constructed 15 above the wanted top lands exactly on that top on the first tick.
        kit::CreditsScroll one(1, f.top - 15, 112);
        const auto lines = one.Lines().lines;
        ASSERT_EQ(lines.size(), 1u);
        ASSERT_EQ(lines[0].top, f.top);
        EXPECT_EQ(lines[0].colour, f.colour);
    }
}

TEST(AboutCredits, FigureIsAnArrowheadPointingUp)
{
    const std::vector<kit::PixelPoint> expected{{142, 56}, {107, 91}, {142, 21}, {177, 91}};
    // The apex (142, 21) and the notch (142, 56) sit on the centre column of the 283-wide area,
    // with the base corners 35 to each side.
    EXPECT_EQ(kit::FigurePoints(283, 112, 90), expected);
}

struct AboutFixture : ::testing::Test {
    FakeHost host;

    std::unique_ptr<kit::frmAbout> Loaded(std::string credits)
    {
        auto window = std::make_unique<kit::frmAbout>(host, nullptr, std::move(credits));
        // An empty pump lets a tick run without handling other events.
        window->SetMessagePump([] {});
        window->Load();
        return window;
    }
};

TEST_F(AboutFixture, ClosesItselfOnTheTickTheArithmeticGives)
{
    for (int lines : {1, 10}) {
        SCOPED_TRACE(lines);
        auto window = Loaded(Lines(lines));
        ASSERT_EQ(window->LineCount(), lines);
        ASSERT_EQ(window->Control("picOutputText")->size(), QSize(283, 112));
        ASSERT_TRUE(window->Scrolling());
        int ticks = 0;
        // The 10000 cap keeps a scroll that never ends from hanging the test.
        while (window->Scrolling() && ticks < 10000) {
            ++ticks;
            window->tmrScroll_Timer();
        }
        // One line closes after 159 ticks and ten after 294; each extra line adds its 15-pixel
        // pitch.
        EXPECT_EQ(ticks, 15 * lines + 144); // 294 for ten lines
        EXPECT_TRUE(window->Unloaded());
    }
    // The message is streamed only when the check fails, so front() is read only on a non-empty
    // list.
    EXPECT_TRUE(host.errors.empty()) << host.errors.front();
}

TEST_F(AboutFixture, WithoutLinesItScrollsUntilClosed)
{
    // Without a CRLF there are no lines, so the scroll never runs out and only the close button
    // ends it.
    auto window = Loaded("no line end");
    for (int tick = 0; tick < 2000; ++tick)
        window->tmrScroll_Timer();
    EXPECT_TRUE(window->Scrolling());
    EXPECT_FALSE(window->Unloaded());
    window->butClose_Click();
    EXPECT_FALSE(window->Scrolling());
    EXPECT_TRUE(window->Unloaded());
}

TEST_F(AboutFixture, ClosingDuringATickLeavesTheWindowAlone)
{
    auto window = Loaded(Lines(5));
    for (int tick = 0; tick < 40; ++tick)
        window->tmrScroll_Timer();
    // copy() takes a separate image, so drawing into Shown afterwards cannot change before.
    const QImage before = window->Shown().copy();
    const int32_t offset = window->Scroll()->ScrollOffset();
    // The pump clicks Close in the middle of the next tick, as a queued click would arrive.
    window->SetMessagePump([&] { static_cast<kit::PictureButton *>(window->Control("butClose"))->Click(); });
    window->tmrScroll_Timer();
    EXPECT_TRUE(window->Unloaded());
    EXPECT_EQ(window->Shown(), before) << "nothing drawn after the close";
    EXPECT_EQ(window->Scroll()->ScrollOffset(), offset);
    window->tmrScroll_Timer(); // a tick already queued does nothing either
    EXPECT_EQ(window->Scroll()->ScrollOffset(), offset);
}

TEST_F(AboutFixture, CreditsRiseOverTheFlatBackgroundWithTheFigure)
{
    auto window = Loaded(kit::CreditsText());
    const QImage &back = window->BackBuffer();
    ASSERT_EQ(back.size(), QSize(283, 112));
    EXPECT_EQ(back.pixelColor(5, 5), kit::ToQColor(kit::CreditsBackground));
    EXPECT_EQ(back.pixelColor(142, 40), kit::ToQColor(kit::CreditsFigure)) << "inside the arrowhead";
    // The apex is at row 21 (see FigurePoints), so row 23 is inside the figure and row 19 above
    // it.
    EXPECT_EQ(back.pixelColor(142, 23), kit::ToQColor(kit::CreditsFigure)) << "near its apex";
    EXPECT_EQ(back.pixelColor(142, 19), kit::ToQColor(kit::CreditsBackground)) << "above its apex";
    // No credits line is lost on the figure: white text stands out on it as on the background.
    for (const QColor under : {kit::ToQColor(kit::CreditsBackground), kit::ToQColor(kit::CreditsFigure)})
        EXPECT_GT(Contrast(Qt::white, under), 7.0) << under.name().toStdString();
    for (int tick = 0; tick < 60; ++tick)
        window->tmrScroll_Timer();
    // Line 1 is now at row 67: light text on the slate.
    const QImage &shown = window->Shown();
    int light = 0;
    for (int x = 0; x < shown.width(); ++x)
        for (int y = 60; y < 85; ++y)
            light += shown.pixelColor(x, y).red() > 150 && shown.pixelColor(x, y).blue() > 150 ? 1 : 0;
    EXPECT_GT(light, 20);
    EXPECT_EQ(window->Scroll()->Angle(), 30) << "the angle turns back a degree per tick";
}

TEST_F(AboutFixture, WindowIsItsWholeRectangleAtBothFactors)
{
    for (double factor : {1.0, 0.8}) {
        SCOPED_TRACE(factor);
        host.factor = factor;
        auto window = Loaded(Lines(1));
        // At 0.8 the window is 355x284, since 444 * 0.8 = 355.2 and 355 * 0.8 = 284.
        const QSize size(int(std::lround(444 * factor)), int(std::lround(355 * factor)));
        EXPECT_EQ(window->size(), size);
        EXPECT_EQ(window->mask() & QRegion(window->rect()), QRegion(window->rect()));
        // Positions are given in twips at 15 per pixel: for example, 4005 twips is 267 pixels at
        // 1.0 and 214 at 0.8.
        const auto pixels = [&](double twips) { return int(std::lround(twips * factor / 15)); };
        EXPECT_EQ(window->Control("butClose")->geometry(),
                  QRect(pixels(4005), pixels(4825), pixels(810), pixels(300)));
    }
}

TEST_F(AboutFixture, CreditsEndingUnderTheVersionWindowCloseBoth)
{
    auto window = Loaded(Lines(1));
    bool versionWindowSeen = false;
    // The zero-delay shot runs inside the version window's event loop: it records whether that
    // window is up, then runs the credits to their end.
    QTimer::singleShot(0, [&] {
        for (QWidget *top : QApplication::topLevelWidgets())
            versionWindowSeen = versionWindowSeen || (top->objectName() == "frmVersionInfo" && top->isVisible());
        while (window->Scrolling())
            window->tmrScroll_Timer();
    });
    window->butVersionInfo_Click(); // returns once the version window has gone
    EXPECT_TRUE(versionWindowSeen);
    EXPECT_TRUE(window->Unloaded());
}

TEST_F(AboutFixture, SkinIdentifierPicksThePartnersPictures)
{
    const struct {
        const char *skin;
        const char *background;
    } cases[] = {{"opla001", "skin/about-opla.png"}, {"KVX001", "skin/about-kovex.png"}, {"0", "skin/about.png"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.skin);
        host.skin = c.skin;
        auto window = Loaded(Lines(1));
        EXPECT_EQ(window->Background().toImage(), kit::SharedPicture(c.background).toImage());
        EXPECT_EQ(window->windowTitle().toStdString(), "About " + kit::ProgramName());
    }
}

} // namespace
