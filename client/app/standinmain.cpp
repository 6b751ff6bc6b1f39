/*
 * A small window in the main window's place that shows the version, the login server and whether a
 * session is open, with one button that logs in or out. Closing it goes through onClose, unless
 * Unload set m_unloading first or no onClose is set, so the program decides when the window really
 * closes.
 */
#include "standinmain.h"

#include "kit/shared.h"
#include "kstSOAP/soap.h"
#include "services/basconnect.h"
#include "services/qtdesktop.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Kestrune::app {

StandInMainWindow::StandInMainWindow(Client &client) : m_client(client)
{
    setWindowTitle("Kestrune");
    setWindowIcon(QIcon(kit::SharedFolder() + "/KS.ico"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QString::fromStdString("Kestrune " + client.strVersion), this));
    m_status = new QLabel(this);
    layout->addWidget(m_status);
    m_login = new QPushButton(this);
    layout->addWidget(m_login);
    auto *close = new QPushButton("Close", this);
    layout->addWidget(close);
    connect(m_login, &QPushButton::clicked, this, [this] {
        // An open session (ID above 0) makes the button log out; otherwise IsLoggedIn is called,
        // and either way the status is redrawn afterwards.
        if (m_client.objSOAP && m_client.objSOAP->SessionID() > 0)
            UserLogout(m_client);
        else
            IsLoggedIn(m_client);
        UpdateStatus();
    });
    connect(close, &QPushButton::clicked, this, [this] { this->close(); });
    resize(360, 160);
    UpdateStatus();
}

WindowHandle StandInMainWindow::Handle() { return HandleOf(this); }

void StandInMainWindow::Show()
{
    UpdateStatus();
    show();
    raise();
    activateWindow();
}

void StandInMainWindow::RefreshBrowser() { UpdateStatus(); }

void StandInMainWindow::Unload()
{
    m_unloading = true;
    close();
}

void StandInMainWindow::UpdateStatus()
{
    // With no SOAP object the session counts as 0, so it is shown as not logged in.
    const int32_t session = m_client.objSOAP ? m_client.objSOAP->SessionID() : 0;
    m_status->setText(QString::fromStdString("Login server: " + m_client.strLoginServer +
                                             (session > 0 ? " (logged in)" : " (not logged in)")));
    m_login->setText(session > 0 ? "Log out" : "Log in");
}

void StandInMainWindow::closeEvent(QCloseEvent *event)
{
    // It closes directly while unloading, or when nothing is set to ask.
    if (m_unloading || !onClose) {
        event->accept();
        return;
    }
    // The program's close unloads this window itself.
    event->ignore();
    onClose();
}

} // namespace Kestrune::app
