// The windows the client's modules open, over the kit's message and error windows. The login
// window is a small stand-in until the account dialogs exist; the multiple-installations and
// changed-version windows come with the main window's data views.
#pragma once

#include "services/desktop.h"

namespace kit {
class KitHost;
}

namespace Kestrune::app {

class QtDialogs final : public Dialogs {
public:
    void Attach(Client &client, kit::KitHost &host);

    void ShowGeneric(WindowHandle owner) override;
    void ShowMultipleChoice(WindowHandle owner) override;
    void ShowUpdateApp(WindowHandle owner) override;
    void ShowError(WindowHandle owner) override;
    // Logs in through UserLogin; closes once a session is open, or when the login left the client
    // needing an update, or on its close button.
    void ShowLogin(WindowHandle owner) override;

private:
    Client *m_client = nullptr;
    kit::KitHost *m_host = nullptr;
};

} // namespace Kestrune::app
