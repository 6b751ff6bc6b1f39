#include "fakehost.h"

#include "com/error.h"

kit::ErrorAction FakeHost::HandleError(const com::Error &error, std::string_view module, std::string_view procedure,
                                       kit::ProcedureKind kind)
{
    kinds.push_back(kind);
    errors.push_back(std::string(module) + "." + std::string(procedure) + ": " + error.Description());
    return answer;
}

void FakeHost::UserLogin(const std::string &user, const std::string &secret)
{
    logins.emplace_back(user, secret);
    if (duringLogin)
        duringLogin();
}

void FakeHost::ShowLoginWindow(QWidget *owner)
{
    loginWindowOwners.push_back(owner);
}
