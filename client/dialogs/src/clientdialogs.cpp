/*
 * Puts the client's windows behind the `Dialogs` interface. Each call shows a window modally over
 * the widget that `WidgetOf` finds for the owner handle. The message and error windows go through
 * the kit's static `Show`. The multiple-choice, changed-version and login windows are built on the
 * stack and shown with `ShowModal`, so each call returns only after its window closes. The login
 * window reaches the client's session services through `ClientLoginAccount`, a thin adapter that
 * exists only for that one call.
 */
#include "dialogs/clientdialogs.h"

#include "dialogs/frmlogin.h"
#include "dialogs/frmmultiplechoice.h"
#include "dialogs/frmupdateapp.h"
#include "dialogs/loginaccount.h"
#include "kit/frmerror.h"
#include "kit/frmgeneric.h"
#include "kstSOAP/soap.h"
#include "services/basconnect.h"
#include "services/client.h"
#include "services/qtdesktop.h"

namespace Kestrune {

namespace {

// The login window's account over the client: basConnect's login and account services, the
// server object's session and whether the client must be updated first.
class ClientLoginAccount final : public LoginAccount {
public:
    explicit ClientLoginAccount(Client &client) : m_client(client) {}
    int32_t SessionID() override { return m_client.Session().SessionID(); }
    bool UpdateRequired() override { return m_client.Session().UpdateRequired(); }
    void UserLogin(const std::string &username, const std::string &password) override
    {
        // Each override forwards to the basConnect function of the same name, passing the client
        // as its first argument.
        Kestrune::UserLogin(m_client, username, password);
    }
    void PrepareConnection() override { Kestrune::PrepareConnection(m_client); }
    bool IsUserRegistered(const std::string &username, bool signUp) override
    {
        return Kestrune::IsUserRegistered(m_client, username, signUp);
    }
    bool SendUserDetails(QWidget *owner, const std::string &username) override
    {
        // The window hands over a widget, but basConnect takes a window handle, so `HandleOf`
        // turns it back.
        return Kestrune::SendUserDetails(m_client, HandleOf(owner), username);
    }

private:
    Client &m_client;
};

} // namespace

int32_t ClientDialogs::ShowGeneric(WindowHandle owner, const std::string &message, bool question)
{
    // Returns the generic window's answer unchanged, whether or not it asked a question.
    return kit::frmGeneric::Show(m_host, WidgetOf(owner), message, question);
}

void ClientDialogs::ShowError(WindowHandle owner, const std::string &title, const std::string &message)
{
    kit::frmError::Show(m_host, WidgetOf(owner), title, message);
}

void ClientDialogs::ShowMultipleChoice(WindowHandle owner, xml::Document &results, const xml::NodeList &copies)
{
    frmMultipleChoice window(m_host, WidgetOf(owner), results, copies);
    window.ShowModal();
}

void ClientDialogs::ShowUpdateApp(WindowHandle owner, xml::Document &results, const xml::Node &application)
{
    frmUpdateApp window(m_host, WidgetOf(owner), results, application);
    window.ShowModal();
}

void ClientDialogs::ShowLogin(WindowHandle owner)
{
    // `frmLogin` binds a reference to the settings, so the window must not be built while
    // `HasSettings` is false.
    if (!m_client.HasSettings())
        return;
    // The window keeps a reference to this account. It is declared first, so it is destroyed after
    // the window.
    ClientLoginAccount account(m_client);
    frmLogin window(m_host, WidgetOf(owner), m_client.Settings(), account);
    window.ShowModal();
}

} // namespace Kestrune
