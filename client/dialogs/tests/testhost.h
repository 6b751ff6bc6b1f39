// What the dialogs' tests share: a kit host that records errors, a secret store in memory, a
// scripted login account, and settings over a test folder.
#pragma once

#include "dialogs/loginaccount.h"
#include "fakehost.h"
#include "secret/secret.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kstConfig {
class Settings;
}

namespace Kestrune::test {

// The kit's recording host, without an account.
class TestHost : public FakeHost {
public:
    TestHost()
    {
        username.clear();
        password.clear();
    }
};

// Keeps secrets in memory; refuses every change while `locked`.
class MemorySecrets : public secret::Store {
public:
    std::optional<std::string> Lookup(std::string_view name) override;
    secret::Result Save(std::string_view name, std::string_view label, std::string_view secret) override;
    secret::Result Remove(std::string_view name) override;

    std::map<std::string, std::string, std::less<>> secrets;
    bool locked = false;
};

std::unique_ptr<kstConfig::Settings> MakeSettings(const std::filesystem::path &folder,
                                                  std::shared_ptr<secret::Store> secrets);

// A login account whose outcome the test chooses.
class ScriptedAccount : public Kestrune::LoginAccount {
public:
    int32_t SessionID() override { return session; }
    bool UpdateRequired() override { return updateRequired; }
    void UserLogin(const std::string &username, const std::string &password) override;
    void PrepareConnection() override { calls.push_back("PrepareConnection"); }
    bool IsUserRegistered(const std::string &username, bool signUp) override;
    bool SendUserDetails(QWidget *owner, const std::string &username) override;

    int32_t session = 0;
    bool updateRequired = false;
    // The session and flag a login leaves.
    int32_t sessionAfterLogin = 0;
    bool updateRequiredAfterLogin = false;
    std::function<void()> duringLogin;
    std::vector<std::string> calls;
    QWidget *sendDetailsOwner = nullptr;
};

} // namespace Kestrune::test
