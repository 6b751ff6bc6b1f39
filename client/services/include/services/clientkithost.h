// The kit's host over the client object: the kit's windows read the client's settings and version
// and report through the client's error entry; the start-up splash logs in through basConnect and
// the tray menu shows the client's dates.
#pragma once

#include "kit/kithost.h"
#include "kit/startuploginhost.h"
#include "kit/systemmenu.h"

namespace Kestrune {

class Client;

class ClientKitHost final : public kit::KitHost, public kit::StartupLoginHost, public kit::SystemMenuDates {
public:
    explicit ClientKitHost(Client &client) : m_client(client) {}

    double InterfaceDPIFactor() override;
    std::string InterfaceSkinID() override;
    std::string DataPath() override;
    std::string Version() override;
    kit::ErrorAction HandleError(const com::Error &error, std::string_view module, std::string_view procedure,
                                 kit::ProcedureKind kind) override;
    bool InterfaceEnableTooltips() override;

    bool StartupLogin() override;
    bool ConnectionSavePassword() override;
    std::string Username() override;
    // The saved password only while ConnectionSavePassword is set.
    std::string Password() override;
    void UserLogin(const std::string &username, const std::string &password) override;
    void ShowLoginWindow(QWidget *owner) override;

    std::string LastDatabaseUpdate() override;
    std::string AutoLastCheck() override;
    std::string AutoNextCheck() override;

private:
    Client &m_client;
};

} // namespace Kestrune
