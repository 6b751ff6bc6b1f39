// The download window's pictures, painted in code at their design sizes: the background of the
// product and of the two co-brands, the picture buttons with their hover pictures, the title-bar
// control, and the program's icon.
#pragma once

#include "ksdownload/windowshell.h"

#include <QPixmap>

namespace ksdownload::art {

QPixmap Background(Skin skin);     // 398 x 280
QPixmap Button(Picture picture);   // 49 x 17 (cancel) or 102 x 17 (pause, resume)
QPixmap TitleBarControl(Skin skin); // 36 x 22: minimise on the left, close on the right
QPixmap Icon();                    // 32 x 32

} // namespace ksdownload::art
