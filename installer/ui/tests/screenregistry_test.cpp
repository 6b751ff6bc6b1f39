#include "ui/controls.h"
#include "ui/screenregistry.h"
#include "uitest.h"

#include <gtest/gtest.h>

namespace installer {
namespace {

using test::TestContext;

// A screen with one button and a highlighter over it, counting its updates.
class MenuScreen : public Screen {
public:
    explicit MenuScreen(UiContext &context) : Screen(context)
    {
        auto b = std::make_unique<ImageButton>();
        b->SetBounds({0, 308, 215, 21});
        button = &AddChild(std::move(b));
        AddCallback(*button, [this](Control &) {
            ++clicks;
            return 0;
        });
        auto h = std::make_unique<MenuHighlight>();
        h->SetBounds({0, 308, 215, 101});
        h->AddItem(*button);
        highlight = &AddChild(std::move(h));
    }
    bool Update() override
    {
        ++updates;
        return Screen::Update();
    }
    bool Create() override
    {
        ++creates;
        return Screen::Create();
    }

    ImageButton *button = nullptr;
    MenuHighlight *highlight = nullptr;
    int clicks = 0;
    int updates = 0;
    int creates = 0;
};

struct Registry : ::testing::Test {
    TestContext context;
    ScreenRegistry registry{context};
    MenuScreen first{context};
    MenuScreen second{context};

    void SetUp() override
    {
        context.SetSurface(nullptr);
        registry.RegisterScreen(first);
        registry.RegisterScreen(second);
        registry.SetStage({237, 164, 550, 440});
    }
};

TEST_F(Registry, EventsBeforeTheFirstScreenAreDropped)
{
    EXPECT_FALSE(first.Visible());
    registry.DeliverMouse(EventLeftUp, 237 + 10, 164 + 310);
    registry.DeliverKey('a');
    EXPECT_EQ(first.clicks + second.clicks, 0);
    EXPECT_EQ(context.mouseX, 10) << "the position is stage pixels all the same";
    EXPECT_EQ(context.mouseY, 310);
}

TEST_F(Registry, OnlyTheCurrentScreenReceivesEventsAndIsDrawn)
{
    registry.InitScreens(context.surface);
    EXPECT_EQ(first.creates, 1);
    EXPECT_EQ(second.creates, 1);
    registry.ShowScreen(first);
    EXPECT_EQ(context.surface.presents, 1);
    registry.ShowScreen(second);
    EXPECT_FALSE(first.Visible());
    EXPECT_TRUE(second.Visible());
    EXPECT_EQ(registry.Current(), &second);

    registry.DeliverMouse(EventMouseMove, 237 + 20, 164 + 315);
    registry.DeliverMouse(EventLeftUp, 237 + 20, 164 + 315);
    EXPECT_EQ(second.clicks, 1);
    EXPECT_EQ(first.clicks, 0);
    EXPECT_EQ(second.highlight->Hovered(), second.button);
    EXPECT_EQ(first.highlight->Hovered(), nullptr) << "a hidden screen's highlighter never changes";

    // Outside every control: nothing happens.
    registry.DeliverMouse(EventLeftUp, 237 + 400, 164 + 20);
    EXPECT_EQ(second.clicks, 1);

    registry.DeliverMouse(EventMouseMove, 237 + 20, 164 + 315);
    context.surface.calls.clear();
    second.button->ButtonPicture().Create(8, 8, kFormatBGR24, true);
    registry.RedrawScreens();
    EXPECT_EQ(context.surface.calls.size(), 1u);
    EXPECT_EQ(context.surface.presents, 3);
}

TEST_F(Registry, UpdatesTheCurrentScreenTwice)
{
    registry.InitScreens(context.surface);
    registry.ShowScreen(first);
    registry.UpdateScreens();
    EXPECT_EQ(first.updates, 2);
    EXPECT_EQ(second.updates, 0);
}

} // namespace
} // namespace installer
