#include "installer/bitmapfont.h"
#include "testsupport/tempdir.h"
#include "ui/controls.h"
#include "uitest.h"

#include <gtest/gtest.h>

#include <fstream>

namespace installer {
namespace {

using test::TestContext;

// A control that answers every event as told and counts what reached it.
class Probe : public Control {
public:
    explicit Probe(bool answer) : m_answer(answer) {}
    bool OnMouse(int code) override
    {
        mouseCodes.push_back(code);
        return m_answer;
    }
    bool OnKey(int code) override
    {
        keyCodes.push_back(code);
        return m_answer;
    }
    std::vector<int> mouseCodes;
    std::vector<int> keyCodes;

private:
    bool m_answer;
};

struct ControlTree : ::testing::Test {
    TestContext context;
    Screen root{context};
    std::vector<std::string> fired;

    template <class T> T &Add(std::unique_ptr<T> control, const Rect &bounds, const char *name)
    {
        control->SetBounds(bounds);
        T &added = root.AddChild(std::move(control));
        if (name != nullptr)
            root.AddCallback(added, [this, name](Control &) {
                fired.emplace_back(name);
                return 0;
            });
        return added;
    }
};

TEST_F(ControlTree, MouseReachesChildrenUnderItEdgesIncludedHiddenOnesToo)
{
    Probe &left = Add(std::make_unique<Probe>(true), {0, 0, 10, 10}, "left");
    Probe &hidden = Add(std::make_unique<Probe>(true), {10, 10, 10, 10}, "hidden");
    Probe &silent = Add(std::make_unique<Probe>(false), {0, 0, 20, 20}, "silent");
    Probe &noAction = Add(std::make_unique<Probe>(true), {0, 0, 20, 20}, nullptr);
    hidden.SetVisible(false);

    context.MoveMouse(10, 10); // the corner both of the first two share
    EXPECT_TRUE(root.OnMouse(EventLeftDown));
    EXPECT_EQ(fired, (std::vector<std::string>{"left", "hidden"}));
    EXPECT_EQ(silent.mouseCodes, std::vector<int>{EventLeftDown});
    EXPECT_EQ(noAction.mouseCodes, std::vector<int>{EventLeftDown});

    fired.clear();
    context.MoveMouse(21, 5);
    EXPECT_FALSE(root.OnMouse(EventLeftDown));
    EXPECT_TRUE(fired.empty());
    EXPECT_EQ(left.mouseCodes.size(), 1u);
}

TEST_F(ControlTree, KeysReachEveryChildAndCountOnlyWithAnAction)
{
    Probe &far = Add(std::make_unique<Probe>(true), {400, 400, 5, 5}, nullptr);
    context.MoveMouse(0, 0);
    EXPECT_FALSE(root.OnKey('a')) << "answered true but has no action";
    EXPECT_EQ(far.keyCodes, std::vector<int>{'a'});
    Add(std::make_unique<Probe>(true), {400, 400, 5, 5}, "second");
    EXPECT_TRUE(root.OnKey('b'));
    EXPECT_EQ(fired, std::vector<std::string>{"second"});
}

TEST_F(ControlTree, ButtonFiresOnReleaseWhereverThePressWasAndCheckBoxOnPress)
{
    Add(std::make_unique<ImageButton>(), {100, 100, 50, 20}, "button");
    CheckBox &box = Add(std::make_unique<CheckBox>(), {200, 100, 20, 20}, "box");

    context.MoveMouse(10, 10);
    root.OnMouse(EventLeftDown); // pressed beside the button
    context.MoveMouse(120, 110);
    for (int code : {EventMouseMove, EventRightDown, EventRightUp, EventMiddleUp})
        root.OnMouse(code);
    EXPECT_TRUE(fired.empty());
    root.OnMouse(EventLeftUp);
    EXPECT_EQ(fired, std::vector<std::string>{"button"});

    fired.clear();
    context.MoveMouse(205, 105);
    root.OnMouse(EventLeftDown);
    EXPECT_TRUE(box.Checked());
    EXPECT_EQ(fired, std::vector<std::string>{"box"});
    root.OnMouse(EventLeftUp);
    EXPECT_TRUE(box.Checked());
    root.OnMouse(EventLeftDown);
    EXPECT_FALSE(box.Checked());
}

TEST_F(ControlTree, AddPictureAddsOnlyWhatLoads)
{
    EXPECT_FALSE(root.AddPicture("no-such-folder\\missing.tga"));
    EXPECT_TRUE(root.Children().empty());
}

struct Highlight : ControlTree {
    ImageButton *first = nullptr;
    ImageButton *second = nullptr;
    MenuHighlight *highlight = nullptr;

    void SetUp() override
    {
        first = &Add(std::make_unique<ImageButton>(), {0, 308, 215, 21}, "first");
        second = &Add(std::make_unique<ImageButton>(), {0, 340, 215, 21}, "second");
        // Pictures of a known size, 100 × 10.
        for (ImageButton *button : {first, second}) {
            button->ButtonPicture().Create(100, 10, kFormatBGR24, true);
            button->ButtonPicture().Clear();
        }
        highlight = &Add(std::make_unique<MenuHighlight>(), {0, 300, 215, 70}, nullptr);
        highlight->AddItem(*first);
        highlight->AddItem(*second);
    }

    void MoveTo(int32_t x, int32_t y)
    {
        context.MoveMouse(x, y);
        root.OnMouse(EventMouseMove);
    }
};

TEST_F(Highlight, ShowsTheHoveredButtonCentredAndCutToItsRectangle)
{
    MoveTo(50, 315);
    EXPECT_EQ(highlight->Hovered(), first);
    context.surface.calls.clear();
    EXPECT_TRUE(root.Draw());
    const auto drawn = context.surface.Of(first->ButtonPicture());
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].x, 215 / 2 - 50);
    EXPECT_EQ(drawn[0].y, 308 + 21 / 2 - 5);
    EXPECT_EQ(drawn[0].clip, (Rect{0, 300, 215, 70}));
    EXPECT_EQ(context.surface.clip, (Rect{0, 0, 550, 440})) << "the clip is reset afterwards";
}

TEST_F(Highlight, AGapOrLeavingTheRectangleRemovesIt)
{
    MoveTo(50, 315);
    MoveTo(50, 335); // between the two buttons
    EXPECT_EQ(highlight->Hovered(), nullptr);
    context.surface.calls.clear();
    root.Draw();
    EXPECT_TRUE(context.surface.Of(first->ButtonPicture()).empty());

    MoveTo(50, 345);
    EXPECT_EQ(highlight->Hovered(), second);
    // Outside the highlighter its moves do not reach it: the item stays but is not drawn.
    MoveTo(300, 100);
    EXPECT_EQ(highlight->Hovered(), second);
    context.surface.calls.clear();
    root.Draw();
    EXPECT_TRUE(context.surface.Of(second->ButtonPicture()).empty());
    // Back inside, the old item shows until the next move.
    context.MoveMouse(50, 315);
    root.Draw();
    EXPECT_EQ(context.surface.Of(second->ButtonPicture()).size(), 1u);
}

std::string LongParagraph()
{
    std::string text;
    for (int i = 0; i < 60; ++i)
        text += "licence words ";
    return text;
}

struct BarCase {
    float fraction;
    const char *text;
    int32_t filled;
    int32_t drawnWidth;
};

TEST_F(ControlTree, ProgressBarFillsInStepsOfEightAndShowsThePercentage)
{
    ProgressBar &bar = Add(std::make_unique<ProgressBar>(), {55, 307, 441, 20}, nullptr);
    EXPECT_EQ(bar.PercentageText(), "(1.1%)");
    constexpr BarCase kCases[] = {
        {0.0f, "(1.1%)", 0, 0},
        {0.5f, "(50.5%)", 220, 216},
        {0.25f, "(25.8%)", 110, 104},
        {1.0f, "(100.0%)", 441, 440},
    };
    for (const BarCase &c : kCases) {
        SCOPED_TRACE(c.fraction);
        bar.SetProgress(c.fraction);
        EXPECT_EQ(bar.PercentageText(), c.text);
        EXPECT_EQ(bar.FilledWidth(), c.filled);
        context.surface.calls.clear();
        Image picture;
        bar.Draw();
        ASSERT_FALSE(context.surface.calls.empty());
        EXPECT_EQ(context.surface.calls.front().clip, (Rect{55, 307, c.drawnWidth, 20}));
    }
}

TEST_F(ControlTree, ScrollBarStepsOneLineAndStopsAtTheEnds)
{
    ScrollBar &bar = Add(std::make_unique<ScrollBar>(), {505, 115, 22, 201}, nullptr);
    bar.SetContentHeight(1000);
    bar.SetStepSize(100);
    bar.SetPageFraction(0.25f);
    bar.Create();
    bar.Step(true);
    EXPECT_EQ(bar.Position(), 0.0f) << "up from the top";
    for (int i = 0; i < 20; ++i) {
        bar.Step(false);
        EXPECT_LE(bar.Position() + bar.PageFraction(), ScrollBar::kEndSlack + 1e-6f);
    }
    EXPECT_FLOAT_EQ(bar.Position(), 0.76f);
    EXPECT_FLOAT_EQ(bar.Slider()->Position(), 0.76f);

    // The bottom arrow is a button of the bar: a release over it steps down... from the end.
    bar.Step(true);
    EXPECT_NEAR(bar.Position(), 0.66f, 1e-5f);
    context.MoveMouse(510, 115 + 201 - 10);
    root.OnMouse(EventLeftUp);
    EXPECT_NEAR(bar.Position(), 0.76f, 1e-5f);
}

TEST_F(ControlTree, TextShorterThanItsBoxStaysAtTheTop)
{
    ScrollBar &bar = Add(std::make_unique<ScrollBar>(), {505, 115, 22, 201}, nullptr);
    bar.SetContentHeight(100);
    bar.SetStepSize(10);
    bar.SetPageFraction(2.0f);
    bar.Create();
    bar.Step(false);
    EXPECT_EQ(bar.Position(), 0.0f);
}

TEST_F(ControlTree, SliderFollowsADragWhileTheButtonIsDown)
{
    ScrollBar &bar = Add(std::make_unique<ScrollBar>(), {505, 115, 22, 201}, nullptr);
    bar.SetPageFraction(0.5f);
    bar.Create();
    Scroller &slider = *bar.Slider(); // (505, 142, 22, 148)
    context.MoveMouse(510, 150);
    root.OnMouse(EventLeftDown);
    context.leftDown = true;
    context.MoveMouse(510, 187);
    root.OnMouse(EventMouseMove);
    EXPECT_FLOAT_EQ(slider.Position(), 37.0f / 148.0f);
    EXPECT_FLOAT_EQ(bar.Position(), slider.Position()) << "the bar takes the slider's position";
    context.leftDown = false;
    context.MoveMouse(510, 250);
    root.OnMouse(EventMouseMove);
    EXPECT_FLOAT_EQ(slider.Position(), 37.0f / 148.0f);
    // Dragged far down, it stops at the end.
    context.leftDown = true;
    context.MoveMouse(510, 187);
    root.OnMouse(EventLeftDown);
    context.MoveMouse(510, 289);
    root.OnMouse(EventMouseMove);
    EXPECT_FLOAT_EQ(slider.Position(), 0.51f);
}

TEST_F(ControlTree, TextBoxWrapsTheFileAndKeepsBlankLines)
{
    testsupport::TempDir dir;
    const std::string path = dir.Write("licence.txt",
        "Short line\r\n\r\n" + LongParagraph() + "\nlast");
    BitmapFont font;
    ASSERT_TRUE(font.Build("Verdana", 7, ColorRGBA::FromBytes(211, 203, 192, 255), false));

    auto withoutFont = std::make_unique<TextBox>();
    EXPECT_FALSE(withoutFont->LoadText(path));
    TextBox &box = Add(std::make_unique<TextBox>(), {20, 115, 505, 201}, nullptr);
    box.SetFont(font);
    EXPECT_FALSE(box.LoadText(dir / "missing.txt"));
    ASSERT_TRUE(box.LoadText(path));
    const auto &lines = box.Lines();
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Short line");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines.back(), "last");
    for (const std::string &line : lines)
        EXPECT_LT(font.TextWidth(line), 505);

    box.Create();
    EXPECT_EQ(box.TextArea(), (Rect{35, 125, 450, 181}));
    ASSERT_NE(box.Bar(), nullptr);
    EXPECT_EQ(box.Bar()->Bounds(), (Rect{505, 115, 22, 201}));
    EXPECT_FLOAT_EQ(box.Bar()->PageFraction(),
                    201.0f / static_cast<float>(lines.size() * static_cast<size_t>(font.LineHeight())));
}

} // namespace
} // namespace installer
