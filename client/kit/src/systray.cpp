/*
 * Connects a SysTray to a tray icon and routes the icon's clicks and the tray menu's commands back
 * to it. A TrayBackend shows, updates and hides the icon; by default this is a
 * QSystemTrayIcon-based one. Its activations become mouse messages that pass through a TrayHook's
 * SubWndProc. The hook, usually the single program-wide one, sends tray callbacks to the installed
 * SysTray's SendEvent and menu commands to Clicked, then hands every message on to its m_main
 * callback. SysTray keeps its icon and tip while out of the tray, installs itself in the hook when
 * it enters and removes itself when it leaves or is destroyed.
 */
#include "kit/systray.h"

#include "kit/kithost.h"
#include "kit/shared.h"
#include "systray_p.h"

#include "logger/procedure.h"

#include <QSystemTrayIcon>


namespace kit {

namespace {

// The hook is held by reference, so it must outlive the backend and its icon's connection.
class SystemTray final : public TrayBackend {
public:
    SystemTray(TrayHook &hook, int32_t iconId) : m_hook(hook), m_iconId(iconId)
    {
        // Each message goes out with the icon id as the first value and the mouse message as the
        // second, which is the order SubWndProc's callback branch hands to SendEvent.
        QObject::connect(&m_icon, &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
            for (int32_t message : TrayMouseMessages(reason))
                m_hook.SubWndProc(TrayCallbackMessage, m_iconId, message);
        });
    }

    bool Available() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }
    // A null icon or tip leaves the current one in place; the icon is shown either way.
    void Add(const QIcon *icon, const QString *tip) override
    {
        if (icon != nullptr)
            m_icon.setIcon(*icon);
        if (tip != nullptr)
            m_icon.setToolTip(*tip);
        m_icon.show();
    }
    void ModifyIcon(const QIcon &icon) override { m_icon.setIcon(icon); }
    void ModifyTip(const QString &tip) override { m_icon.setToolTip(tip); }
    // Hiding rather than destroying lets a later Add show the same icon again.
    void Delete() override { m_icon.hide(); }

private:
    TrayHook &m_hook;
    int32_t m_iconId;
    QSystemTrayIcon m_icon;
};

} // namespace

std::vector<int32_t> TrayMouseMessages(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        return {LeftButtonDown, LeftButtonUp};
    case QSystemTrayIcon::DoubleClick:
        return {LeftButtonDoubleClick, LeftButtonUp};
    case QSystemTrayIcon::Context:
        return {RightButtonDown, RightButtonUp};
    case QSystemTrayIcon::MiddleClick:
        return {MiddleButtonDown, MiddleButtonUp};
    // An unknown activation yields no messages, so nothing reaches the hook.
    case QSystemTrayIcon::Unknown:
        break;
    }
    return {};
}

int16_t HiWord(int32_t value)
{
    // Arithmetic shift keeps the sign: 0x00012006 gives 1, and 0x2006 gives 0.
    return static_cast<int16_t>(value >> 16);
}

TrayHook &TrayHook::Program()
{
    // A function-local static, built on first use, so every caller without its own hook shares
    // this one.
    static TrayHook hook;
    return hook;
}

void TrayHook::Install(SysTray *tray)
{
    // The last tray installed replaces any earlier one.
    m_tray = tray;
    m_installed = true;
}

void TrayHook::Remove(SysTray *tray)
{
    // Another tray object put in since keeps the hook.
    if (m_tray != tray)
        return;
    m_installed = false;
    m_tray = nullptr;
}

void TrayHook::SubWndProc(int32_t message, int32_t first, int32_t second)
{
    // A failing step is skipped without a report; the message still goes on.
    try {
        if (m_installed && m_tray != nullptr) {
            // A menu command reaches the tray only when its high word is zero and bit 0x2000 is
            // set. For example, 0x2006 calls Clicked(6), while a command without that bit is
            // passed only to m_main.
            if (message == CommandMessage && HiWord(first) == 0) {
                if ((first & 0x2000) != 0)
                    m_tray->Clicked(static_cast<int16_t>(first & 0xF));
            } else if (message == TrayCallbackMessage) {
                m_tray->SendEvent(second, first);
            }
        }
    } catch (...) {
    }
    // m_main gets every message, whether or not a tray is installed and even when the tray's
    // handling threw.
    if (m_main)
        m_main(message, first, second);
}

TrayPicture TrayPicture::Load(const QString &path)
{
    // Every size an icon file holds, for the tray to choose from.
    QByteArray format;
    TrayPicture picture;
    // PictureIcon reports the file format it read; an empty format means nothing loaded, and a
    // default TrayPicture comes back.
    picture.image = PictureIcon(path, &format);
    if (format.isEmpty())
        return {};
    // Only ico files count as icons; SetTrayIcon ignores everything else.
    picture.kind = format == "ico" ? Kind::Icon : Kind::Bitmap;
    return picture;
}

TrayBackend::~TrayBackend() = default;

QString ShownTrayTip(const QString &tip)
{
    // Cut by characters, never inside one.
    qsizetype units = 0;
    // A high surrogate with its partner counts as one character but two units; a lone high
    // surrogate at the end counts as one unit. A tip longer than TipLength characters whose last
    // kept character is a pair is cut after the pair, never between its halves.
    for (int characters = 0; units < tip.size() && characters < SysTray::TipLength; ++characters)
        units += tip[units].isHighSurrogate() && units + 1 < tip.size() ? 2 : 1;
    return tip.left(units);
}

SysTray::SysTray(KitHost &host, QWidget *mainWindow, std::unique_ptr<TrayBackend> backend, TrayHook *hook)
    : m_host(host), m_hook(hook != nullptr ? *hook : TrayHook::Program()), m_window(mainWindow)
{
    // m_hook is already set by the initialiser list, so the default backend binds to the same hook
    // the tray installs into.
    m_backend = backend != nullptr ? std::move(backend) : SystemTrayBackend(m_hook, IconId);
    logger::Procedure init(m_host.QuietErrorEntry(), "SysTray", "Class_Initialize", FollowAnswer);
    init.Run([&] { m_tip = "Kestrune"; });
}

SysTray::~SysTray()
{
    logger::Procedure end(m_host.QuietErrorEntry(), "SysTray", "Class_Terminate", FollowAnswer);
    end.Run([&] {
        if (m_inTray)
            SetInTray(false);
    });
    // This runs even when leaving the tray did not complete; Remove does nothing if another tray
    // holds the hook.
    m_hook.Remove(this);
}

void SysTray::SetTrayIcon(const TrayPicture &picture)
{
    if (picture.kind != TrayPicture::Kind::Icon || picture.image.isNull())
        return;
    logger::Procedure set(m_host.QuietErrorEntry(), "SysTray", "TrayIcon (Set)", FollowAnswer);
    set.Run([&] {
        // While the icon is out of the tray, only the stored copy changes, and it is used on the
        // next add.
        if (m_added)
            m_backend->ModifyIcon(picture.image);
    });
    set.Run([&] { m_icon = picture.image; });
}

void SysTray::SetTrayTip(const QString &tip)
{
    logger::Procedure let(m_host.QuietErrorEntry(), "SysTray", "TrayTip (Let)", FollowAnswer);
    let.Run([&] {
        // The backend gets the cut tip; m_tip keeps the full text, so a later add cuts it again.
        if (m_added)
            m_backend->ModifyTip(ShownTrayTip(tip));
    });
    let.Run([&] { m_tip = tip; });
}

void SysTray::SetInTray(bool inTray)
{
    // Setting the current state again does nothing, which keeps install and remove calls paired.
    if (inTray == m_inTray)
        return;
    logger::Procedure let(m_host.QuietErrorEntry(), "SysTray", "InTray (Let)", FollowAnswer);
    if (inTray) {
        // Without a notification area the icon cannot show; staying out of the tray keeps the
        // main window up.
        bool available = false;
        let.Run([&] { available = m_backend->Available(); });
        if (!available)
            return;
        let.Run([&] { m_hook.Install(this); });
        let.Run([&] { AddIcon(m_window, IconId, m_tip, m_icon); });
        // When the procedure reports Left, neither flag is set, so the guard above lets a later
        // call try again.
        if (let.Left())
            return;
        m_added = true;
        m_inTray = true;
        return;
    }
    // If the icon was never added there is nothing to delete or unhook, and only the flag is
    // cleared.
    if (m_added) {
        let.Run([&] { DeleteIcon(m_window, IconId); });
        let.Run([&] { m_hook.Remove(this); });
        if (let.Left())
            return;
        m_added = false;
    }
    m_inTray = false;
}

void SysTray::AddIcon(QWidget *, int32_t, const QString &tip, const QIcon &icon)
{
    logger::Procedure add(m_host.QuietErrorEntry(), "SysTray", "AddIcon", FollowAnswer);
    const QString shown = ShownTrayTip(tip);
    // An empty icon or tip is passed as null so that the backend keeps what it shows. Only
    // non-empty values are stored, and m_tip keeps the uncut text.
    add.Run([&] { m_backend->Add(icon.isNull() ? nullptr : &icon, tip.isEmpty() ? nullptr : &shown); });
    add.Run([&] {
        if (!icon.isNull())
            m_icon = icon;
        if (!tip.isEmpty())
            m_tip = tip;
    });
}

void SysTray::DeleteIcon(QWidget *, int32_t)
{
    logger::Procedure remove(m_host.QuietErrorEntry(), "SysTray", "DeleteIcon", FollowAnswer);
    remove.Run([&] { m_backend->Delete(); });
}

void SysTray::SendEvent(int32_t mouseMessage, int32_t iconId)
{
    if (m_events == nullptr)
        return;
    logger::Procedure send(m_host.QuietErrorEntry(), "SysTray", "SendEvent", FollowAnswer);
    send.Run([&] {
        switch (mouseMessage) {
        case MouseMoveMessage:
            m_events->MouseMove(iconId);
            break;
        case LeftButtonDown:
        case RightButtonDown:
            // Button 1 is the left button and 2 the right one; middle-button and any other
            // messages fall to default and raise nothing.
            m_events->MouseDown(mouseMessage == LeftButtonDown ? 1 : 2, iconId);
            break;
        case LeftButtonUp:
        case RightButtonUp:
            m_events->MouseUp(mouseMessage == LeftButtonUp ? 1 : 2, iconId);
            break;
        case LeftButtonDoubleClick:
        case RightButtonDoubleClick:
            m_events->MouseDblClick(mouseMessage == LeftButtonDoubleClick ? 1 : 2, iconId);
            break;
        default:
            break;
        }
    });
}

void SysTray::Clicked(int16_t index)
{
    if (m_events == nullptr)
        return;
    logger::Procedure click(m_host.QuietErrorEntry(), "SysTray", "Clicked", FollowAnswer);
    // index is the command id's low four bits, as taken by SubWndProc.
    click.Run([&] { m_events->MenuClick(index); });
}

std::unique_ptr<TrayBackend> SystemTrayBackend(TrayHook &hook, int32_t iconId)
{
    return std::make_unique<SystemTray>(hook, iconId);
}

} // namespace kit
