#include "ui/controls.h"
#include "ui/screenregistry.h"
#include "ui/uicontext.h"

namespace installer {

bool MenuHighlight::OnMouse(int code)
{
    if (code != EventMouseMove)
        return false;
    const UiContext &context = Context();
    m_hovered = nullptr;
    for (ImageButton *item : m_items) {
        if (item->Contains(context.mouseX, context.mouseY)) {
            m_hovered = item;
            return true;
        }
    }
    return false;
}

bool MenuHighlight::Draw()
{
    UiContext &context = Context();
    if (!Contains(context.mouseX, context.mouseY))
        return false;
    if (m_hovered == nullptr)
        return true;
    DrawSurface &surface = context.Surface();
    Image &picture = m_hovered->ButtonPicture();
    const Rect &item = m_hovered->Bounds();
    surface.SetClip(Bounds());
    surface.DrawImage(picture, item.x + item.width / 2 - picture.Width() / 2,
                      item.y + item.height / 2 - picture.Height() / 2, 1.0f);
    surface.SetClip(std::nullopt);
    return true;
}

} // namespace installer
