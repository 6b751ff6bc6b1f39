#include "ui/controls.h"
#include "ui/screenregistry.h"
#include "ui/uicontext.h"

#include <algorithm>

namespace installer {

float ScrollBar::Clamp(float position, float pageFraction)
{
    if (position + pageFraction > kEndSlack)
        position = kEndSlack - pageFraction;
    // Checked last, so that a text shorter than its box stays at its top instead of going negative.
    if (position < 0.0f)
        position = 0.0f;
    return position;
}

bool ScrollBar::Create()
{
    const Rect &bounds = Bounds();
    UiContext &context = Context();

    auto top = std::make_unique<ImageButton>();
    top->SetBounds({bounds.x, bounds.y, bounds.width, 21});
    (void)top->ButtonPicture().SetFile(context.MediaPath("scroll_arrow_top.tga"), false);
    m_topArrow = &AddChild(std::move(top));
    AddCallback(*m_topArrow, [this](Control &) { return Step(true) ? 1 : 0; });

    auto bottom = std::make_unique<ImageButton>();
    bottom->SetBounds({bounds.x, bounds.y + bounds.height - 21, bounds.width, 21});
    (void)bottom->ButtonPicture().SetFile(context.MediaPath("scroll_arrow_bottom.tga"), false);
    m_bottomArrow = &AddChild(std::move(bottom));
    AddCallback(*m_bottomArrow, [this](Control &) { return Step(false) ? 1 : 0; });

    auto slider = std::make_unique<Scroller>();
    slider->SetBounds({bounds.x, bounds.y + 27, bounds.width, bounds.height - 53});
    slider->SetPageFraction(m_pageFraction);
    m_slider = &AddChild(std::move(slider));
    AddCallback(*m_slider, [this](Control &) {
        m_position = m_slider->Position();
        return 1;
    });

    (void)Control::Create();
    return true;
}

bool ScrollBar::Step(bool up)
{
    const float d = static_cast<float>(m_step) / static_cast<float>(m_contentHeight);
    m_position = Clamp(up ? m_position - d : m_position + d, m_pageFraction);
    if (m_slider != nullptr)
        m_slider->SetPosition(m_position);
    return true;
}

bool ScrollBar::Draw()
{
    if (m_slider != nullptr)
        (void)m_slider->Draw();
    return false;
}

bool Scroller::Create()
{
    Context().sliderTile.LoadOnce(Context().MediaPath("scroller.tga"));
    return true;
}

bool Scroller::Draw()
{
    UiContext &context = Context();
    Image &tile = context.sliderTile.Get();
    const Rect &bounds = Bounds();
    const auto top = static_cast<int32_t>(static_cast<float>(bounds.height) * m_position);
    // A slider for a text shorter than its box would be longer than its track.
    const int32_t length = std::min(static_cast<int32_t>(static_cast<float>(bounds.height) * m_pageFraction),
                                    bounds.height);
    if (tile.Height() == 0 || length <= 0)
        return true;
    DrawSurface &surface = context.Surface();
    surface.SetClip(Rect{bounds.x, bounds.y + top, bounds.width, length});
    for (int32_t offset = top; offset < top + length; offset += tile.Height())
        surface.DrawImage(tile, bounds.x, bounds.y + offset, 1.0f);
    return true;
}

bool Scroller::OnMouse(int code)
{
    UiContext &context = Context();
    if (code == EventLeftDown) {
        m_anchorX = context.mouseX;
        m_anchorY = context.mouseY;
        return true;
    }
    if (code == EventMouseMove && context.leftButtonDown()) {
        const int32_t d = context.mouseY - m_anchorY;
        m_anchorY = context.mouseY;
        if (Bounds().height > 0)
            m_position += static_cast<float>(d) / static_cast<float>(Bounds().height);
        m_position = ScrollBar::Clamp(m_position, m_pageFraction);
        return true;
    }
    return false;
}

} // namespace installer
