// The tray icon: one SysTray object, made by the main window, adds, changes and removes the
// program's icon in the desktop's notification area and raises the icon's mouse events and the
// tray menu's commands as its own events.
//
// The tray's mouse activity and the menu's commands reach the object through the program's one
// TrayHook, in the numeric form of the window messages they once were: a command message with
// the menu identifier, or the tray callback message with the icon identifier and the mouse
// message. So exactly one SysTray, the last one put in the tray, gets them.
//
// Where the desktop has no notification area (a bare X server, offscreen, some Wayland
// desktops) the icon cannot show: InTray stays false, and the main window, which hides only
// while its icon is in the tray, stays up.
#pragma once

#include <QIcon>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QWidget;

namespace kit {

class KitHost;
class SysTray;

// The messages that reach the hook.
inline constexpr int32_t CommandMessage = 0x111;      // a menu command; first parameter the identifier
inline constexpr int32_t TrayCallbackMessage = 0x465; // icon activity; the identifier, then the mouse message

// The tray's mouse messages.
inline constexpr int32_t MouseMoveMessage = 0x200;
inline constexpr int32_t LeftButtonDown = 0x201;
inline constexpr int32_t LeftButtonUp = 0x202;
inline constexpr int32_t LeftButtonDoubleClick = 0x203;
inline constexpr int32_t RightButtonDown = 0x204;
inline constexpr int32_t RightButtonUp = 0x205;
inline constexpr int32_t RightButtonDoubleClick = 0x206;
inline constexpr int32_t MiddleButtonDown = 0x207;
inline constexpr int32_t MiddleButtonUp = 0x208;

// Bits 16 to 31 of a value, as a signed 16-bit number.
int16_t HiWord(int32_t value);

// The hook state: the SysTray whose icon is shown, and whether the hook is in place (from the
// moment an icon goes into the tray until it is taken out).
class TrayHook {
public:
    // The program's one hook.
    static TrayHook &Program();

    // Every message, after the tray object has had its events: the main window's own handling.
    using Procedure = std::function<void(int32_t message, int32_t first, int32_t second)>;
    void SetMainProcedure(Procedure procedure) { m_main = std::move(procedure); }

    // SubWndProc: a menu command (high word 0) with the bit 0x2000 becomes Clicked with its low
    // four bits; the tray callback becomes SendEvent; then every message goes on, unchanged, to
    // the main window's procedure. Nothing reaches a tray object while the hook is not in place.
    void SubWndProc(int32_t message, int32_t first, int32_t second);

    void Install(SysTray *tray);
    void Remove(SysTray *tray);
    bool Installed() const { return m_installed; }
    SysTray *Tray() const { return m_tray; }

private:
    SysTray *m_tray = nullptr; // not owned
    bool m_installed = false;
    Procedure m_main;
};

// The events of a SysTray. A button is 1 for the left one and 2 for the right one.
class SysTrayEvents {
public:
    virtual void MouseMove(int32_t /*iconId*/) {}
    virtual void MouseDown(int16_t /*button*/, int32_t /*iconId*/) {}
    virtual void MouseUp(int16_t /*button*/, int32_t /*iconId*/) {}
    virtual void MouseDblClick(int16_t /*button*/, int32_t /*iconId*/) {}
    // The tray menu command's index: its identifier's low four bits.
    virtual void MenuClick(int16_t /*index*/) {}

protected:
    ~SysTrayEvents() = default;
};

// A picture as the tray takes it: only an icon (an .ico file) is accepted.
struct TrayPicture {
    enum class Kind { None, Bitmap, Icon };
    Kind kind = Kind::None;
    QIcon image;

    // None when the file cannot be read as a picture.
    static TrayPicture Load(const QString &path);
};

// The notification area, as SysTray uses it; the icon identifier is fixed per backend.
class TrayBackend {
public:
    virtual ~TrayBackend();
    // Whether the desktop has a notification area.
    virtual bool Available() const = 0;
    // Adds the icon; a null icon or tip leaves that part unset.
    virtual void Add(const QIcon *icon, const QString *tip) = 0;
    virtual void ModifyIcon(const QIcon &icon) = 0;
    virtual void ModifyTip(const QString &tip) = 0;
    virtual void Delete() = 0;
};

// The desktop's notification area (QSystemTrayIcon); its activity goes to hook.
std::unique_ptr<TrayBackend> SystemTrayBackend(TrayHook &hook, int32_t iconId);

class SysTray {
public:
    // The tip field holds at most this many characters.
    static constexpr int TipLength = 63;
    static constexpr int32_t IconId = 0;

    // mainWindow: the window the icon belongs to. The backend defaults to the desktop's
    // notification area, the hook to the program's one.
    SysTray(KitHost &host, QWidget *mainWindow, std::unique_ptr<TrayBackend> backend = nullptr,
            TrayHook *hook = nullptr);
    // Takes the icon out of the tray when it is in.
    ~SysTray();
    SysTray(const SysTray &) = delete;
    SysTray &operator=(const SysTray &) = delete;

    void SetEvents(SysTrayEvents *events) { m_events = events; }

    // Only an icon is taken; any other picture leaves the old icon, both kept and shown.
    const QIcon &TrayIcon() const { return m_icon; }
    void SetTrayIcon(const TrayPicture &picture);
    QWidget *FormhWnd() const { return m_formWindow; }
    void SetFormhWnd(QWidget *window) { m_formWindow = window; }
    // Kept whole; the icon shows its first 63 characters. An empty tip clears the shown one.
    const QString &TrayTip() const { return m_tip; }
    void SetTrayTip(const QString &tip);
    bool InTray() const { return m_inTray; }
    void SetInTray(bool inTray);

    void AddIcon(QWidget *window, int32_t iconId, const QString &tip, const QIcon &icon);
    void DeleteIcon(QWidget *window, int32_t iconId);

private:
    friend class TrayHook;
    void SendEvent(int32_t mouseMessage, int32_t iconId);
    void Clicked(int16_t index);

    KitHost &m_host;
    std::unique_ptr<TrayBackend> m_backend;
    TrayHook &m_hook;
    SysTrayEvents *m_events = nullptr;
    QWidget *m_window;
    QWidget *m_formWindow = nullptr;
    QString m_tip;
    QIcon m_icon;
    bool m_inTray = false;
    bool m_added = false;
};

// The tip as the icon shows it: the first 63 characters.
QString ShownTrayTip(const QString &tip);

} // namespace kit
