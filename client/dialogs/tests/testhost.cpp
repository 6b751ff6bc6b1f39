#include "testhost.h"

#include "com/error.h"
#include "kstConfig/settings.h"

namespace Kestrune::test {

std::optional<std::string> MemorySecrets::Lookup(std::string_view name)
{
    const auto found = secrets.find(name);
    if (found == secrets.end())
        return std::nullopt;
    return found->second;
}

secret::Result MemorySecrets::Save(std::string_view name, std::string_view, std::string_view secret)
{
    if (locked)
        return {secret::Outcome::Refused, "The keyring is locked"};
    secrets[std::string(name)] = std::string(secret);
    return {};
}

secret::Result MemorySecrets::Remove(std::string_view name)
{
    if (locked)
        return {secret::Outcome::Refused, "The keyring is locked"};
    if (const auto found = secrets.find(name); found != secrets.end())
        secrets.erase(found);
    return {};
}

std::unique_ptr<kstConfig::Settings> MakeSettings(const std::filesystem::path &folder,
                                                  std::shared_ptr<secret::Store> secrets)
{
    kstConfig::SettingsEnvironment environment;
    environment.registryFolder = folder / "registry";
    environment.programFolder = folder / "program";
    environment.secrets = std::move(secrets);
    environment.syncToDisk = false;
    return std::make_unique<kstConfig::Settings>(environment);
}

void ScriptedAccount::UserLogin(const std::string &username, const std::string &password)
{
    calls.push_back("UserLogin " + username + " " + password);
    if (duringLogin)
        duringLogin();
    session = sessionAfterLogin;
    updateRequired = updateRequiredAfterLogin;
}

bool ScriptedAccount::IsUserRegistered(const std::string &username, bool signUp)
{
    calls.push_back("IsUserRegistered " + username + (signUp ? " offer" : " no-offer"));
    return true;
}

bool ScriptedAccount::SendUserDetails(QWidget *owner, const std::string &username)
{
    calls.push_back("SendUserDetails " + username);
    sendDetailsOwner = owner;
    return true;
}

} // namespace Kestrune::test
