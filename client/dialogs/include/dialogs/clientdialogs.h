// The windows the client's modules open (services/desktop.h), as the program shows them: the
// kit's message window and this folder's changed-version and multiple-installations windows, each
// modal over the window of the given handle.
#pragma once

#include "services/desktop.h"

class QWidget;

namespace kit {
class KitHost;
}

namespace Kestrune {

// The program's live top-level window of a handle (services/qtdesktop.h's HandleOf); null for 0
// or a window that is gone.
QWidget *OwnerWidget(WindowHandle handle);

class ClientDialogs : public Dialogs {
public:
    // The client is made with its dialogs, so it comes afterwards.
    explicit ClientDialogs(kit::KitHost &host) : m_host(host) {}
    void Attach(Client &client) { m_client = &client; }

    void ShowGeneric(WindowHandle owner) override;
    void ShowMultipleChoice(WindowHandle owner) override;
    void ShowUpdateApp(WindowHandle owner) override;

private:
    kit::KitHost &m_host;
    Client *m_client = nullptr;
};

} // namespace Kestrune
