// A host that records what the kit asks of it, with the start-up login and the tray menu's dates
// for the splash and the menu builder.
#pragma once

#include "kit/kithost.h"
#include "kit/startuploginhost.h"
#include "kit/systemmenu.h"

#include <functional>
#include <string>
#include <vector>

class FakeHost : public kit::KitHost, public kit::StartupLoginHost, public kit::SystemMenuDates {
public:
    double InterfaceDPIFactor() override { return factor; }
    std::string InterfaceSkinID() override { return skin; }
    std::string DataPath() override { return dataPath; }
    bool StartupLogin() override { return startupLogin; }
    bool ConnectionSavePassword() override { return savePassword; }
    std::string Username() override { return username; }
    std::string Password() override { return password; }
    std::string Version() override { return version; }
    kit::ErrorAction HandleError(const com::Error &error, std::string_view module, std::string_view procedure,
                                 kit::ProcedureKind kind) override;
    void UserLogin(const std::string &user, const std::string &secret) override;
    void ShowLoginWindow(QWidget *owner) override;
    bool InterfaceEnableTooltips() override { return enableTooltips; }
    std::string LastDatabaseUpdate() override { return lastUpdate; }
    std::string AutoLastCheck() override { return lastCheck; }
    std::string AutoNextCheck() override { return nextCheck; }

    double factor = 1.0;
    std::string skin;
    std::string dataPath;
    bool startupLogin = false;
    bool savePassword = false;
    std::string username = "alice";
    std::string password = "s3cret";
    std::string version = "v1.8";
    bool enableTooltips = true;
    std::string lastUpdate = "n/a";
    std::string lastCheck = "n/a";
    std::string nextCheck = "n/a";

    kit::ErrorAction answer = kit::ErrorAction::GoOn;
    std::vector<std::string> errors; // "module.procedure: description"
    std::vector<kit::ProcedureKind> kinds;
    std::vector<std::pair<std::string, std::string>> logins;
    std::function<void()> duringLogin;
    std::vector<QWidget *> loginWindowOwners;
};
