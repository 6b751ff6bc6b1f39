// A window as the user sees it, drawn without a display: for the screenshot programs.
#pragma once

#include <QImage>

class QWidget;

namespace kit {

// The window and its children, clipped to the window's outline (its mask), transparent outside.
QImage RenderWindow(QWidget &window);

} // namespace kit
