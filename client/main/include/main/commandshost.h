// What the main window's commands ask of the program besides what the other parts' hosts give:
// the start-up screen's setting and the login and sign-up steps.
#pragma once

#include <string>

namespace Kestrune {

class CommandsHost {
public:
    virtual void SetStartupScreen(bool show) = 0;
    virtual bool PrepareConnection() = 0;
    virtual bool IsUserRegistered(const std::string &username, bool signUp) = 0;

protected:
    ~CommandsHost() = default;
};

} // namespace Kestrune
