#include "ui/controls.h"
#include "ui/uicontext.h"

namespace installer {

bool Picture::Draw()
{
    Context().Surface().DrawImage(*this, Bounds().x, Bounds().y, m_alpha);
    return true;
}

} // namespace installer
