// The data views in the web pane for kestrune-screens.
#pragma once

#include "main/frmmain.h"

#include <QString>
#include <QTemporaryDir>

class QWidget;

// Before the QApplication is made.
void PrepareViewScreens();

// A folder holding the views and the sample data.
class SampleViews {
public:
    SampleViews();
    // A copy of a sample data file that names the given view, as the stores write them.
    QString DataFile(const QString &name, const char *data, const char *sheet);

private:
    QTemporaryDir m_folder;
};

// The main window's panes for the pictures: the view pane on the web engine, as the program has
// it; the partner panel a stand-in.
Kestrune::PaneFactory ScreenPanes();

// Waits until the window's view pane has loaded its page and drawn it; false when it did not.
bool WaitForView(QWidget &window);

// Draws the window's view pane over a picture of the window (the engine draws apart from the
// widgets).
void DrawView(QWidget &window, QImage &picture);

// Renders the four views and the results view over the sample data, at the pane's size and whole;
// the number of pictures that could not be written.
int RenderViewScreens(const QString &folder);
