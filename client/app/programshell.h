// Main and CloseApp's windows and process for the Qt program: the kit's splash windows, the main
// window, the single-copy lock and message boxes.
#pragma once

#include "services/startup.h"

#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace kit {
class frmSplashIn;
class frmSplashOut;
}

namespace Kestrune {
class ClientKitHost;
}

namespace Kestrune::app {

class SingleInstance;
class ProgramMainWindow;

class QtProgramShell final : public ProgramShell {
public:
    QtProgramShell(Client &client, ClientKitHost &host, SingleInstance &instance);
    ~QtProgramShell() override;

    // Asked when the user closes the program from its windows; true: end at once.
    std::function<void(bool fEnd)> onMainClose;

    bool AnotherCopyRunning() override;
    void BringRunningCopyForward() override;
    void ShowMessage(const std::string &text, const std::string &title) override;
    void ShowSplashIn() override;
    void ConnectSplashIn(const std::string &statusCaption) override;
    void UnloadSplashIn() override;
    MainWindow *LoadMain() override;
    void ShowSplashOut() override;
    void UnloadSplashOut() override;
    void ProcessPending() override;
    void UnloadAllWindows() override;
    void EndProcess() override;
    // True when the main window is loaded and not on the screen.
    bool MainHidden() const;

private:
    Client &m_client;
    ClientKitHost &m_host;
    SingleInstance &m_instance;
    std::unique_ptr<kit::frmSplashIn> m_splashIn;
    std::unique_ptr<kit::frmSplashOut> m_splashOut;
    std::unique_ptr<ProgramMainWindow> m_main;
    // Closed windows, hidden and unloaded, are destroyed with the shell, after the message loop:
    // the window system may still deliver an activation for a window just shown, and Qt then
    // reaches a window deleted meanwhile.
    std::vector<std::unique_ptr<QWidget>> m_closedSplashes;
    std::unique_ptr<ProgramMainWindow> m_closedMain;
};

} // namespace Kestrune::app
