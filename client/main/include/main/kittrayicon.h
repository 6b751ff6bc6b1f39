// The main window's tray icon over the kit's SysTray: the icon file, the tip and InTray go to the
// kit's object, and its mouse and menu events come back to the main window's logic.
#pragma once

#include "main/trayhost.h"

#include "kit/systray.h"

#include <memory>

class QWidget;

namespace Kestrune {

class KitTrayIcon final : public TrayIcon {
public:
    // backend and hook default to the desktop's notification area and the program's one hook.
    KitTrayIcon(kit::KitHost &host, QWidget *mainWindow, TrayIconEvents &events,
                std::unique_ptr<kit::TrayBackend> backend = nullptr, kit::TrayHook *hook = nullptr);
    ~KitTrayIcon() override;

    void SetTrayIcon(const std::string &path) override;
    void SetTrayTip(const std::string &tip) override;
    bool InTray() const override;
    void SetInTray(bool inTray) override;

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace Kestrune
