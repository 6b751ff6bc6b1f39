// What the start-up splash (frmsplashin.h) needs for the start-up login: the saved account
// settings and the two ways in. Only the client logs in at start-up, so only its host has these.
#pragma once

#include <string>

class QWidget;

namespace kit {

class StartupLoginHost {
public:
    virtual bool StartupLogin() = 0;
    virtual bool ConnectionSavePassword() = 0;
    virtual std::string Username() = 0;
    virtual std::string Password() = 0;
    // The start-up login with the saved user details; it reports its own failures.
    virtual void UserLogin(const std::string &username, const std::string &password) = 0;
    // Shows the login window modally over owner and returns when it has closed.
    virtual void ShowLoginWindow(QWidget *owner) = 0;

protected:
    ~StartupLoginHost() = default;
};

} // namespace kit
