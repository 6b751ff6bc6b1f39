#include "services/clientkithost.h"

#include "com/error.h"
#include "kstConfig/settings.h"
#include "services/basconnect.h"
#include "services/basdata.h"
#include "services/baseventhandler.h"
#include "services/client.h"
#include "services/desktop.h"
#include "services/qtdesktop.h"

namespace Kestrune {

namespace {

// A setting the kit asks for while the settings object is missing or failing reads as its empty
// value; the failure is logged.
template <typename T, typename Read>
T Setting(Client &client, std::string_view name, Read read, T fallback = {})
{
    T value = fallback;
    ClientProcedure(client, "ClientKitHost", name).Run([&] {
        if (!client.HasSettings())
            throw com::Error(com::ObjectNotSetError, std::string(ProjectTitle),
                             "Object variable or With block variable not set");
        value = read(client.Settings());
    });
    return value;
}

} // namespace

double ClientKitHost::InterfaceDPIFactor()
{
    return Setting<double>(m_client, "InterfaceDPIFactor", [](kstConfig::Settings &s) { return s.InterfaceDPIFactor(); }, 1.0);
}

std::string ClientKitHost::InterfaceSkinID()
{
    return Setting<std::string>(m_client, "InterfaceSkinID", [](kstConfig::Settings &s) { return s.InterfaceSkinID(); });
}

std::string ClientKitHost::DataPath()
{
    return Setting<std::string>(m_client, "DataPath", [](kstConfig::Settings &s) { return s.DataPath(); });
}

bool ClientKitHost::StartupLogin()
{
    return Setting<bool>(m_client, "StartupLogin", [](kstConfig::Settings &s) { return s.StartupLogin(); });
}

bool ClientKitHost::ConnectionSavePassword()
{
    return Setting<bool>(m_client, "ConnectionSavePassword",
                         [](kstConfig::Settings &s) { return s.ConnectionSavePassword(); });
}

std::string ClientKitHost::Username()
{
    return Setting<std::string>(m_client, "Username", [](kstConfig::Settings &s) { return s.Username(); });
}

std::string ClientKitHost::Password()
{
    return Setting<std::string>(m_client, "Password", [](kstConfig::Settings &s) {
        return s.ConnectionSavePassword() ? s.Password() : std::string();
    });
}

std::string ClientKitHost::Version() { return m_client.Program().Version(); }

kit::ErrorAction ClientKitHost::HandleError(const com::Error &error, std::string_view module, std::string_view procedure,
                                            kit::ProcedureKind kind)
{
    // Event handlers show the error window; routines and the quiet procedures only log, and
    // routines go on whatever the answer.
    const bool handler = kind == kit::ProcedureKind::EventHandler;
    const bool goOn = kind == kit::ProcedureKind::Routine;
    const int16_t action = Kestrune::HandleError(m_client, error.Number(), error.Description(), 1, Kestrune::ProjectTitle, module,
                                                 procedure, handler, handler, error.Source(), 0, goOn);
    return static_cast<kit::ErrorAction>(action);
}

bool ClientKitHost::InterfaceEnableTooltips()
{
    return Setting<bool>(m_client, "InterfaceEnableTooltips",
                         [](kstConfig::Settings &s) { return s.InterfaceEnableTooltips(); }, true);
}

std::string ClientKitHost::LastDatabaseUpdate() { return Kestrune::LastDatabaseUpdate(m_client); }

std::string ClientKitHost::AutoLastCheck()
{
    return Setting<std::string>(m_client, "AutoLastCheck", [](kstConfig::Settings &s) { return s.AutoLastCheck(); },
                                "n/a");
}

std::string ClientKitHost::AutoNextCheck()
{
    return Setting<std::string>(m_client, "AutoNextCheck", [](kstConfig::Settings &s) { return s.AutoNextCheck(); },
                                "n/a");
}

void ClientKitHost::UserLogin(const std::string &username, const std::string &password)
{
    Kestrune::UserLogin(m_client, username, password);
}

void ClientKitHost::ShowLoginWindow(QWidget *owner) { m_client.dialogs.ShowLogin(HandleOf(owner)); }

} // namespace Kestrune
