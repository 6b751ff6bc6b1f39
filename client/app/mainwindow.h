// The program's main window: frmMain over the client object, as the client's modules reach it.
#pragma once

#include "services/client.h"

#include <functional>
#include <memory>

namespace Kestrune {
class ClientKitHost;
class ClientMainHost;
class frmMain;
}

namespace preferences {
class MainWindowLink;
class Preferences;
class PreferencesHost;
}

namespace Kestrune::app {

class ProgramMainWindow final : public MainWindow {
public:
    ProgramMainWindow(Client &client, ClientKitHost &kit);
    ~ProgramMainWindow() override;

    // Loads the window (not shown).
    void Load();
    WindowHandle Handle() override;
    void Show() override;
    void RefreshBrowser() override;
    // Unloads the window (the program is closing).
    void Unload();

    // The program's close, asked for by the window's close commands; true: end at once.
    std::function<void(bool fEnd)> onClose;

    frmMain &Window() { return *m_window; }

private:
    std::unique_ptr<ClientMainHost> m_host;
    std::unique_ptr<frmMain> m_window;
    std::unique_ptr<preferences::MainWindowLink> m_preferencesLink;
    std::unique_ptr<preferences::PreferencesHost> m_preferencesHost;
    std::unique_ptr<preferences::Preferences> m_preferences;
};

} // namespace Kestrune::app
