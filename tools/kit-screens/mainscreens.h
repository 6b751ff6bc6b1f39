// The main window's screens for kestrune-screens.
#pragma once

#include <QString>

// Renders every screen at factor 1.0, the games view at 0.8 and the partners' editions; the
// number of pictures that could not be written.
int RenderMainScreens(const QString &folder);
