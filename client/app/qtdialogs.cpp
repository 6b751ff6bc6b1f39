/*
 * Opens the client's dialogs over the kit: the generic and error windows go to the kit's own Show,
 * the multiple-choice and update windows do nothing, and the login window is built here. Attach
 * has to run before any Show, because every Show reads m_host, and the login also m_client,
 * through pointers that start null.
 */
#include "qtdialogs.h"

#include "kit/frmerror.h"
#include "kit/frmgeneric.h"
#include "kit/kithost.h"
#include "kstSOAP/soap.h"
#include "services/client.h"
#include "services/qtdesktop.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace Kestrune::app {

void QtDialogs::Attach(Client &client, kit::KitHost &host)
{
    m_client = &client;
    m_host = &host;
}

void QtDialogs::ShowGeneric(WindowHandle owner) { kit::frmGeneric::Show(*m_host, WidgetOf(owner)); }

void QtDialogs::ShowMultipleChoice(WindowHandle) {}

void QtDialogs::ShowUpdateApp(WindowHandle) {}

void QtDialogs::ShowError(WindowHandle owner) { kit::frmError::Show(*m_host, WidgetOf(owner)); }

void QtDialogs::ShowLogin(WindowHandle owner)
{
    QDialog dialog(WidgetOf(owner));
    dialog.setWindowTitle("Kestrune Login");
    auto *form = new QFormLayout(&dialog);
    auto *user = new QLineEdit(QString::fromStdString(m_host->Username()), &dialog);
    auto *password = new QLineEdit(&dialog);
    password->setEchoMode(QLineEdit::Password);
    auto *status = new QLabel("Disconnected", &dialog);
    form->addRow("Username", user);
    form->addRow("Password", password);
    form->addRow(status);
    auto *buttons = new QDialogButtonBox(&dialog);
    QPushButton *login = buttons->addButton("Log in", QDialogButtonBox::AcceptRole);
    buttons->addButton("Close", QDialogButtonBox::RejectRole);
    form->addRow(buttons);
    // Drops any connection from the button box to the dialog, so only the two made below act:
    // Close rejects, and Log in can accept only through the check in its handler.
    QObject::disconnect(buttons, nullptr, &dialog, nullptr);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Captures by reference; this is sound only because exec below runs the dialog while these
    // locals live.
    QObject::connect(login, &QPushButton::clicked, &dialog, [&] {
        // With an empty user name the click does nothing and the dialog stays open.
        if (user->text().isEmpty())
            return;
        m_host->UserLogin(user->text().toStdString(), password->text().toStdString());
        // A session ID above 0 counts as connected; with no SOAP object or an ID of 0 the dialog
        // stays open, unless fUpdateRequired is set.
        const bool connected = m_client->objSOAP && m_client->objSOAP->SessionID() > 0;
        status->setText(connected ? "Connected" : "Disconnected");
        if (connected || m_client->fUpdateRequired)
            dialog.accept();
    });
    dialog.exec();
}

} // namespace Kestrune::app
