// The windows the client's modules open (services/desktop.h), as the program shows them: the
// kit's message and error windows and this folder's login, changed-version and
// multiple-installations windows, each modal over the window of the given handle.
#pragma once

#include "dialogs/loginaccount.h"
#include "services/desktop.h"

namespace kit {
class KitHost;
}

namespace Kestrune {

// The login window's account over the client: basConnect's login and account services, the
// server object's session and whether the client must be updated first.
class ClientLoginAccount final : public LoginAccount {
public:
    explicit ClientLoginAccount(Client &client) : m_client(client) {}
    int32_t SessionID() override;
    bool UpdateRequired() override;
    void UserLogin(const std::string &username, const std::string &password) override;
    void PrepareConnection() override;
    bool IsUserRegistered(const std::string &username, bool signUp) override;
    bool SendUserDetails(QWidget *owner, const std::string &username) override;

private:
    Client &m_client;
};

class ClientDialogs final : public Dialogs {
public:
    // The client is made with its dialogs and the host over the client, so both come afterwards.
    void Attach(Client &client, kit::KitHost &host);

    // AnswerNone while no host is attached.
    int32_t ShowGeneric(WindowHandle owner, const std::string &message, bool question) override;
    void ShowMultipleChoice(WindowHandle owner, const xml::NodeList &copies) override;
    void ShowUpdateApp(WindowHandle owner, const xml::Node &application) override;
    void ShowError(WindowHandle owner, const std::string &title, const std::string &message) override;
    // Nothing while the settings object does not exist yet.
    void ShowLogin(WindowHandle owner) override;

private:
    Client *m_client = nullptr;
    kit::KitHost *m_host = nullptr;
};

} // namespace Kestrune
