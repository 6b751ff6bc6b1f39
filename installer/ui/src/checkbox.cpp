#include "ui/controls.h"
#include "ui/screenregistry.h"
#include "ui/uicontext.h"

namespace installer {

bool CheckBox::Create()
{
    Context().tick.LoadOnce(Context().MediaPath("text_icon_on.tga"));
    return true;
}

bool CheckBox::Draw()
{
    if (m_checked)
        Context().Surface().DrawImage(Context().tick.Get(), Bounds().x, Bounds().y, 1.0f);
    return true;
}

bool CheckBox::OnMouse(int code)
{
    if (code != EventLeftDown)
        return false;
    m_checked = !m_checked;
    return true;
}

} // namespace installer
