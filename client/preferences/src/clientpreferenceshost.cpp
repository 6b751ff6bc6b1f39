/*
 * Implements the preferences host over a running client. Each call forwards to the client's
 * dialogs, its desktop, its session's server or the client's free routines, passing the stored
 * client along. Errors go to an entry built over the same client with the event-handler procedure
 * kind, so every failure the window reports is logged as an event handler's. The host holds no
 * other state.
 */
#include "preferences/clientpreferenceshost.h"

#include "services/basdata.h"
#include "services/basgeneral.h"
#include "services/client.h"
#include "services/desktop.h"

namespace preferences {

// The client is held by reference, so it must outlive this host.
ClientPreferencesHost::ClientPreferencesHost(Kestrune::Client &client)
    : m_client(client), m_errors(client, Kestrune::ProcedureKind::EventHandler)
{
}

int32_t ClientPreferencesHost::ShowGeneric(Kestrune::WindowHandle owner, const std::string &text, bool question)
{
    return m_client.dialogs.ShowGeneric(owner, text, question);
}

std::optional<std::string> ClientPreferencesHost::PickFolder(Kestrune::WindowHandle owner, const std::string &title,
                                                             const std::string &prompt, bool newStyle)
{
    return m_client.desktop.PickFolder(owner, title, prompt, newStyle);
}

std::string ClientPreferencesHost::BrowseForFolder(Kestrune::WindowHandle owner, std::string_view prompt,
                                                   bool newStyle)
{
    return Kestrune::BrowseForFolder(m_client, owner, prompt, newStyle);
}

std::string ClientPreferencesHost::LoginServerPage(const std::string &path)
{
    // The path is handed to the current session's server, which builds the full address from it.
    return m_client.Session().Server().Address(path);
}

void ClientPreferencesHost::LaunchBrowser(const std::string &url) { Kestrune::LaunchBrowser(m_client, url); }

void ClientPreferencesHost::UpdateAutomationData(std::string_view lastCheck)
{
    Kestrune::UpdateAutomationData(m_client, lastCheck);
}

std::string ClientPreferencesHost::DateDisplayFormat() { return Kestrune::BuildDateDisplayFormat(m_client); }

std::string ClientPreferencesHost::LastDatabaseUpdate() { return Kestrune::LastDatabaseUpdate(m_client); }

} // namespace preferences
