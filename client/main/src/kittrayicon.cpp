/*
 * Puts the kit's system tray behind the window's tray icon. A private object owns the kit tray,
 * makes itself the tray's event sink and forwards mouse-down, double-click and menu events to the
 * window's handlers, dropping their second argument. The public methods pass the icon path, the
 * tip and the in-tray state straight to the tray, turning std::string into QString.
 */
#include "main/kittrayicon.h"

#include "kit/systray.h"

namespace Kestrune {

class KitTrayIcon::Private final : public kit::SysTrayEvents {
public:
    Private(kit::KitHost &host, QWidget *window, TrayIconEvents &events, std::unique_ptr<kit::TrayBackend> backend,
            kit::TrayHook *hook)
        : tray(host, window, std::move(backend), hook), events(events)
    {
        // The sink is set only after the tray member is fully built.
        tray.SetFormhWnd(window);
        tray.SetEvents(this);
    }
    // Unhooks this object before its tray member is destroyed, so no event is forwarded through a
    // half-destroyed sink.
    ~Private() { tray.SetEvents(nullptr); }

    void MouseDown(int16_t button, int32_t) override { events.MouseDown(button); }
    void MouseDblClick(int16_t button, int32_t) override { events.MouseDblClick(button); }
    void MenuClick(int16_t index) override { events.MenuClick(index); }

    // Declared before events, so it is built first, matching the initialiser list.
    kit::SysTray tray;
    TrayIconEvents &events;
};

KitTrayIcon::KitTrayIcon(kit::KitHost &host, QWidget *mainWindow, TrayIconEvents &events,
                         std::unique_ptr<kit::TrayBackend> backend, kit::TrayHook *hook)
    : d(std::make_unique<Private>(host, mainWindow, events, std::move(backend), hook))
{
}

KitTrayIcon::~KitTrayIcon() = default;

void KitTrayIcon::SetTrayIcon(const std::string &path)
{
    d->tray.SetTrayIcon(kit::TrayPicture::Load(QString::fromStdString(path)));
}

void KitTrayIcon::SetTrayTip(const std::string &tip) { d->tray.SetTrayTip(QString::fromStdString(tip)); }

bool KitTrayIcon::InTray() const { return d->tray.InTray(); }

void KitTrayIcon::SetInTray(bool inTray) { d->tray.SetInTray(inTray); }

} // namespace Kestrune
