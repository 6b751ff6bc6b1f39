// A small window in the main window's place until the real main window exists: the program's
// name and version, the login server, the session, a login button and the close.
#pragma once

#include "services/client.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace Kestrune::app {

class StandInMainWindow final : public QWidget, public MainWindow {
public:
    explicit StandInMainWindow(Client &client);

    WindowHandle Handle() override;
    void Show() override;
    void RefreshBrowser() override;

    // The window's close (its button, the window manager's close box) asks for this.
    std::function<void()> onClose;
    // Closes without asking (the program is closing).
    void Unload();
    void UpdateStatus();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    Client &m_client;
    QLabel *m_status = nullptr;
    QPushButton *m_login = nullptr;
    bool m_unloading = false;
};

} // namespace Kestrune::app
