// What the login window asks of the client's session services: the login itself, the two account
// services and the outcome of the last attempt. The client's one plugs in basConnect and the server
// object; tests a scripted one or one over a test server.
#pragma once

#include <cstdint>
#include <string>

class QWidget;

namespace Kestrune {

class LoginAccount {
public:
    virtual ~LoginAccount() = default;

    // The server object's session identifier: above 0 while a session is open; after a failed
    // attempt 0 or the server's negative answer (-1 unknown user, -2 wrong password).
    virtual int32_t SessionID() = 0;
    // Set by the last login when the client must be updated before it goes on.
    virtual bool UpdateRequired() = 0;

    // Returns when the attempt is over; shows its own messages.
    virtual void UserLogin(const std::string &username, const std::string &password) = 0;
    virtual void PrepareConnection() = 0;
    // With signUp: an unknown user name opens the sign-up page, a known one is told so.
    virtual bool IsUserRegistered(const std::string &username, bool signUp) = 0;
    // E-mails the account details (the saved user when username is empty) and tells the user the
    // outcome in a window owned by owner.
    virtual bool SendUserDetails(QWidget *owner, const std::string &username) = 0;
};

} // namespace Kestrune
