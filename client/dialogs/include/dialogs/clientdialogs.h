// The windows the client's modules open (services/desktop.h), as the program shows them: the
// kit's message and error windows and this folder's login, changed-version and
// multiple-installations windows, each modal over the window of the given handle.
#pragma once

#include "services/desktop.h"

namespace kit {
class KitHost;
}

namespace Kestrune {

class Client;

class ClientDialogs final : public Dialogs {
public:
    // The windows draw through `host` and report to its error entry; the login window logs in
    // through the client's connection module and reads its settings. The client is made with a
    // reference to its dialogs before these exist, so the program makes them in that order.
    ClientDialogs(Client &client, kit::KitHost &host) : m_client(client), m_host(host) {}

    int32_t ShowGeneric(WindowHandle owner, const std::string &message, bool question) override;
    void ShowMultipleChoice(WindowHandle owner, xml::Document &results, const xml::NodeList &copies) override;
    void ShowUpdateApp(WindowHandle owner, xml::Document &results, const xml::Node &application) override;
    void ShowError(WindowHandle owner, const std::string &title, const std::string &message) override;
    // Nothing while the settings object does not exist yet.
    void ShowLogin(WindowHandle owner) override;

private:
    Client &m_client;
    kit::KitHost &m_host;
};

} // namespace Kestrune
