#include "installer/canvas.h"
#include "sound/soundsystem.h"
#include "ui/controls.h"
#include "ui/screenregistry.h"
#include "ui/uicontext.h"

namespace installer {

bool ImageButton::OnMouse(int code)
{
    if (code != EventLeftUp)
        return false;
    if (SoundHandle *click = Context().clickSound) {
        click->Stop();
        click->Play();
    }
    return true;
}

} // namespace installer
