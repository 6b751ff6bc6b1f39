// What the main window's tray side asks of the program: the tray icon and menu, the start-up
// login and actions, the automation settings and what the automation tick looks at on the desktop.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kit {
class StartupLoginHost;
class SystemMenuDates;
}

namespace Kestrune {

// What the tray icon tells the main window (button 1 the left, 2 the right).
class TrayIconEvents {
public:
    virtual void MouseDown(int16_t button) = 0;
    virtual void MouseDblClick(int16_t button) = 0;
    virtual void MenuClick(int16_t index) = 0;

protected:
    ~TrayIconEvents() = default;
};

// The program's icon in the notification area.
class TrayIcon {
public:
    virtual ~TrayIcon() = default;
    // An icon file; a file that is no icon keeps the old one.
    virtual void SetTrayIcon(const std::string &path) = 0;
    virtual void SetTrayTip(const std::string &tip) = 0;
    virtual bool InTray() const = 0;
    // Shows or removes the icon; it stays out where the desktop has no notification area.
    virtual void SetInTray(bool inTray) = 0;
};

class TrayHost {
public:
    // The start-up login's settings and ways in, which the login button also takes.
    virtual kit::StartupLoginHost &Login() = 0;
    // The tray menu's dates, which the automation tick also compares with the clock.
    virtual kit::SystemMenuDates &MenuDates() = 0;

    // Settings, read at every call.
    virtual bool AutoSystemTray() = 0;
    virtual bool StartupLatest() = 0;
    virtual bool StartupRefresh() = 0;
    virtual bool AutoRefresh() = 0;
    virtual bool AutoCheckData() = 0;
    virtual bool AutoDownloadData() = 0;

    virtual int32_t SessionID() = 0;
    virtual std::string Version() = 0;
    // The program icon's path.
    virtual std::string IconPath() = 0;

    virtual std::unique_ptr<TrayIcon> CreateSysTray(TrayIconEvents &events) = 0;
    virtual void CreateSystemMenu(bool busy, int16_t job) = 0;
    virtual void DestroySystemMenu() = 0;
    // Pops the last built tray menu up at the mouse pointer; its commands come back as MenuClick.
    virtual void PopupSystemMenu() = 0;

    // The program's visible windows owned by the main window (an open dialog).
    virtual int32_t CountChildWindows() = 0;
    // Whether the main window, or a window it owns, is the desktop's foreground window.
    virtual bool MainWindowInFront() = 0;
    virtual bool ScreenSaverOn() = 0;

    // The normal close (logout with the closing splash, every window unloaded), run once the
    // handler that asks for it has returned: the main window is among the windows it unloads.
    virtual void CloseApp() = 0;

protected:
    ~TrayHost() = default;
};

} // namespace Kestrune
