/*
 * Describes the splash window: a plain 302 by 63 rectangular outline, its size in twips, its
 * background and co-brand backgrounds, a taskbar entry, and neither a hand cursor nor dragging.
 */
#include "kit/frmsplashout.h"

namespace kit {

frmSplashOut::frmSplashOut(KitHost &host, QWidget *owner) : SkinnedWindow(host, owner) {}

const std::vector<QPoint> &frmSplashOut::Points()
{
    static const std::vector<QPoint> points{{0, 0}, {302, 0}, {302, 63}, {0, 63}};
    return points;
}

WindowDesign frmSplashOut::Design()
{
    WindowDesign design;
    design.name = "frmSplashOut";
    design.outline = Points();
    // 4530 by 945 twips is the outline's 302 by 63 times 15 twips per point.
    design.widthTwips = 4530;
    design.heightTwips = 945;
    design.taskbar = TaskbarRule::Always;
    design.background = "skin/splashout.png";
    design.opla = CoBrandPictures{"skin/splashout-opla.png", {}};
    design.kovex = CoBrandPictures{"skin/splashout-kovex.png", {}};
    design.handCursor = false;
    design.draggable = false;
    return design;
}

} // namespace kit
