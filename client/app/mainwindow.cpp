#include "mainwindow.h"

#include "main/clientmainhost.h"
#include "main/frmmain.h"

#include "services/basconnect.h"
#include "services/desktop.h"
#include "services/qtdesktop.h"

namespace Kestrune::app {

ProgramMainWindow::ProgramMainWindow(Client &client, kit::KitHost &kit)
    : m_host(std::make_unique<ClientMainHost>(client, kit, [&client] { return IsConnectionOnline(client); }))
{
    m_host->closeApp = [this] {
        if (onClose)
            onClose();
    };
    // The preferences window is not part of this program yet: say so rather than do nothing.
    m_host->showPreferences = [&client](QWidget *owner) {
        client.messages.fGenericQuestion = false;
        client.messages.strGenericMessage = "The preferences window is not available in this version.";
        client.dialogs.ShowGeneric(HandleOf(owner));
    };
    m_window = std::make_unique<frmMain>(*m_host);
    m_host->SetMainWindow(m_window.get());
}

ProgramMainWindow::~ProgramMainWindow()
{
    // The window first: its unload still uses the host.
    m_window.reset();
}

void ProgramMainWindow::Load() { m_window->Load(); }

WindowHandle ProgramMainWindow::Handle() { return HandleOf(m_window.get()); }

void ProgramMainWindow::Show()
{
    m_window->ShowWindow(true);
    m_window->BringToFront();
}

void ProgramMainWindow::RefreshBrowser() { m_window->brwMain().Refresh(); }

void ProgramMainWindow::Unload()
{
    if (m_window->Loaded() && !m_window->Unloaded())
        m_window->Unload();
}

} // namespace Kestrune::app
