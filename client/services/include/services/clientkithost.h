// The kit's host over the client object: the kit's windows read the client's settings, version and
// message globals, report through the client's error entry and log in through basConnect.
#pragma once

#include "kit/kithost.h"

namespace Kestrune {

class Client;

class ClientKitHost final : public kit::KitHost {
public:
    explicit ClientKitHost(Client &client) : m_client(client) {}

    double InterfaceDPIFactor() override;
    std::string InterfaceSkinID() override;
    std::string DataPath() override;
    bool StartupLogin() override;
    bool ConnectionSavePassword() override;
    std::string Username() override;
    // The saved password only while ConnectionSavePassword is set.
    std::string Password() override;
    std::string Version() override;
    kit::MessageGlobals &Messages() override;
    kit::ErrorAction HandleError(const com::Error &error, std::string_view module, std::string_view procedure,
                                 kit::ProcedureKind kind) override;
    bool InterfaceEnableTooltips() override;
    std::string LastDatabaseUpdate() override;
    std::string AutoLastCheck() override;
    std::string AutoNextCheck() override;
    void UserLogin(const std::string &username, const std::string &password) override;
    void ShowLoginWindow(QWidget *owner) override;

private:
    Client &m_client;
};

} // namespace Kestrune
