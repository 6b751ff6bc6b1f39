// The data views in the web pane for kestrune-screens.
#pragma once

#include <QString>

// Before the QApplication is made.
void PrepareViewScreens();

// Renders the four views and the results view over the sample data, at the pane's size and whole;
// the number of pictures that could not be written.
int RenderViewScreens(const QString &folder);
