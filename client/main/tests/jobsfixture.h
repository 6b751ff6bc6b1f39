// A main window's logic with the account settings, the stored dates and the jobs it starts
// recorded: what the start-up actions, the automation tick, the tray and the commands do.
#pragma once

#include "main/testsupport/fakekit.h"

#include "main/mainshell.h"

#include <string>
#include <vector>

namespace Kestrune::test {

class AccountKit : public FakeKit {
public:
    AccountKit()
    {
        username = "alice@example.com";
        password = "secret";
    }
    std::string LastDatabaseUpdate() override { return lastDatabaseUpdate; }
    std::string AutoNextCheck() override { return nextCheck; }
    void UserLogin(const std::string &user, const std::string &password) override
    {
        log->push_back("UserLogin " + user + " " + password);
    }
    void ShowLoginWindow(QWidget *) override { log->push_back("kit login window"); }

    std::string lastDatabaseUpdate = "2024-04-01 00:00:00";
    std::string nextCheck = "2024-05-01 11:00:00";
    std::vector<std::string> *log = nullptr;
};

class JobsHost : public FakeHost {
public:
    JobsHost() { account.log = &log; }
    kit::KitHost &Kit() override { return account; }
    kit::StartupLoginHost &Login() override { return account; }
    kit::SystemMenuDates &MenuDates() override { return account; }
    AccountKit account;
};

class JobsFixture {
public:
    JobsFixture()
    {
        shell.jobs.GetLatestData = [this](bool download, bool refresh) {
            host.log.push_back(std::string("GetLatestData ") + (download ? "T" : "F") + (refresh ? "T" : "F"));
            if (sessionAfterUpdate)
                host.sessionID = *sessionAfterUpdate;
            return newData;
        };
        shell.jobs.butGamesSearch_Click = [this] { host.log.push_back("butGamesSearch_Click"); };
        shell.jobs.butGamesRefresh_Click = [this] {
            host.log.push_back("butGamesRefresh_Click");
            if (sessionAfterRefresh)
                host.sessionID = *sessionAfterRefresh;
        };
    }

    // The host's and the view's records since the last call, in one list.
    std::vector<std::string> Calls()
    {
        std::vector<std::string> calls = host.log;
        calls.insert(calls.end(), view.log.begin(), view.log.end());
        host.log.clear();
        view.log.clear();
        return calls;
    }

    JobsHost host;
    FakeView view;
    MainShell shell{host, view};
    bool newData = false;
    std::optional<int32_t> sessionAfterUpdate;
    std::optional<int32_t> sessionAfterRefresh;
};

} // namespace Kestrune::test
