#include "dialogs/clientdialogs.h"

#include "dialogs/frmlogin.h"
#include "dialogs/frmmultiplechoice.h"
#include "dialogs/frmupdateapp.h"
#include "kit/frmerror.h"
#include "kit/frmgeneric.h"
#include "kstSOAP/soap.h"
#include "services/basconnect.h"
#include "services/client.h"
#include "services/qtdesktop.h"

namespace Kestrune {

int32_t ClientLoginAccount::SessionID() { return m_client.Session().SessionID(); }

bool ClientLoginAccount::UpdateRequired() { return m_client.Session().UpdateRequired(); }

void ClientLoginAccount::UserLogin(const std::string &username, const std::string &password)
{
    Kestrune::UserLogin(m_client, username, password);
}

void ClientLoginAccount::PrepareConnection() { Kestrune::PrepareConnection(m_client); }

bool ClientLoginAccount::IsUserRegistered(const std::string &username, bool signUp)
{
    return Kestrune::IsUserRegistered(m_client, username, signUp);
}

bool ClientLoginAccount::SendUserDetails(QWidget *owner, const std::string &username)
{
    return Kestrune::SendUserDetails(m_client, HandleOf(owner), username);
}

void ClientDialogs::Attach(Client &client, kit::KitHost &host)
{
    m_client = &client;
    m_host = &host;
}

int32_t ClientDialogs::ShowGeneric(WindowHandle owner, const std::string &message, bool question)
{
    if (m_host == nullptr)
        return kit::AnswerNone;
    return kit::frmGeneric::Show(*m_host, WidgetOf(owner), message, question);
}

void ClientDialogs::ShowError(WindowHandle owner, const std::string &title, const std::string &message)
{
    if (m_host != nullptr)
        kit::frmError::Show(*m_host, WidgetOf(owner), title, message);
}

void ClientDialogs::ShowMultipleChoice(WindowHandle owner, const xml::NodeList &copies)
{
    if (m_client == nullptr || m_host == nullptr)
        return;
    frmMultipleChoice window(*m_host, WidgetOf(owner), *m_client, copies);
    window.ShowModal();
}

void ClientDialogs::ShowUpdateApp(WindowHandle owner, const xml::Node &application)
{
    if (m_client == nullptr || m_host == nullptr)
        return;
    frmUpdateApp window(*m_host, WidgetOf(owner), *m_client, application);
    window.ShowModal();
}

void ClientDialogs::ShowLogin(WindowHandle owner)
{
    if (m_client == nullptr || m_host == nullptr || !m_client->objSettings)
        return;
    ClientLoginAccount account(*m_client);
    frmLogin window(*m_host, WidgetOf(owner), *m_client->objSettings, account);
    window.ShowModal();
}

} // namespace Kestrune
