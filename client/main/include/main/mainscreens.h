// What the main window's parts ask of the shell that owns them: a screen change, a page or data
// file in the view pane, the status line, and whether the program sits in the tray. MainShell
// gives them.
#pragma once

#include <cstdint>
#include <string>

namespace Kestrune {

class MainScreens {
public:
    // Shows a screen (screens.h) and makes the one shown before it the view (intView).
    virtual void DisplayGraphics(int32_t screen) = 0;
    // Shows screen and loads url into the view pane; applyTemplate stores the view the data
    // view's list has chosen as the data file's template.
    virtual void LoadBrowser(const std::string &url, int16_t screen, bool applyTemplate) = 0;
    // The status line: online with the user and server, or offline.
    virtual void ConnectionStatus() = 0;
    // Whether the tray icon shows (hiding the window leaves it in reach).
    virtual bool InTray() const = 0;

protected:
    ~MainScreens() = default;
};

} // namespace Kestrune
