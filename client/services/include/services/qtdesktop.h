// The desktop of the Qt program: message boxes, the user's locale, the program's top-level
// widgets as its windows, the screen saver over D-Bus, Qt's folder dialog and the shell layer.
// Needs a QApplication for everything but the locale.
#pragma once

#include "services/desktop.h"

class QLocale;
class QWidget;

namespace Kestrune {

// A widget's window handle as the modules see it (its top-level window); 0 for none.
WindowHandle HandleOf(const QWidget *widget);
// The live top-level widget of a handle; null for 0 or a window that is gone.
QWidget *WidgetOf(WindowHandle handle);

// The locale value of a type from a Qt locale: the short date and the time with seconds.
std::string LocaleInfoOf(const QLocale &locale, int32_t type);

class QtDesktop final : public Desktop {
public:
    void ShowErrorMessage(const std::string &text, const std::string &title) override;
    void RestoreCursor() override;
    int32_t AskErrorAction(const logger::Report &report) override;
    std::string LocaleInfo(int32_t type) override; // QLocale::system()
    WindowHandle ForegroundWindow() override;
    WindowHandle OwnerWindow(WindowHandle window) override;
    std::vector<WindowInfo> ProgramWindows() override;
    // org.freedesktop.ScreenSaver.GetActive on the session bus, waiting at most one second.
    std::optional<bool> ScreenSaverActive() override;
    std::optional<std::string> PickFolder(WindowHandle owner, const std::string &title, const std::string &prompt,
                                          bool newStyle) override;
    std::optional<std::string> Open(const std::string &text) override;
    std::optional<std::string> StartProgram(const std::string &program, const std::vector<std::string> &arguments) override;
    // QNetworkInformation's reachability (its glib or network-manager backend), which the backend
    // keeps up to date from the system's own notices, so reading it costs a property read; nullopt
    // without a backend or while the backend does not know. A backend is looked for once.
    std::optional<bool> NetworkReachable() override;

private:
    shell::SystemLauncher m_launcher;
    bool m_backendLookedFor = false;
};

} // namespace Kestrune
