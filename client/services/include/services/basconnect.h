// basConnect: the user's session on the server service: login and logout with both session
// identifiers kept in the settings, the server's user events, the choice of the login server on
// which the user's account lives, the sign-up page and the account-details e-mail.
#pragma once

#include "services/client.h"

#include <string>
#include <string_view>

namespace Kestrune {

// The sign-up page's address on the login server: "/signup.asp?promo=<InterfaceSkinID>" over the
// login servers' scheme.
std::string SignUpAddress(Client &client);

// True when a session is open after the call: at once when one is; else the saved user logs in
// (StartupLogin set) or the login window opens over the main window.
bool IsLoggedIn(Client &client);

// Chooses the login server for the user and logs in. A user found on no server, and a login that
// leaves no session, turn StartupLogin off. After a login the client's own version check runs and
// the session is logged out again when the client may not go on.
void UserLogin(Client &client, const std::string &strUsername, const std::string &strPassword);

// True when no session was open or the server confirmed the logout; the open identifier then
// becomes the last one.
bool UserLogout(Client &client);

// Shows each `userevent` of the login answer in the error window, headed by its status.
void ProcessLoginData(Client &client, std::string_view strLoginData);

// Asks the server to e-mail the user's account details (the saved user when none is given) and
// tells the user the outcome in a window owned by hWndOwner.
bool SendUserDetails(Client &client, WindowHandle hWndOwner, std::string strUsername);

// There is no dial-up on this desktop: always true, nothing is dialled.
bool PrepareConnection(Client &client);

// Chooses the login server for the user (SetLoginServer); with fSignUp the sign-up page opens for
// a user found nowhere, else a found user is told so; without it a user found nowhere is offered
// the sign-up page. True when the user's account exists.
bool IsUserRegistered(Client &client, const std::string &strUsername, bool fSignUp);

// Points the server object at the login server and asks it where the user's account lives; that
// host becomes the login server (the built-in default when none) and is saved, with its scheme, as
// ConnectionLoginServer. True when the account exists: the server's answer, whether or not the
// server can be saved. No answer is no "not found": a login server named like this computer cannot
// be reached (the user is told so, the session knows the server as local), and a question that
// needs a setting that cannot be written (the data key) is not asked (the error entry says so); then
// nothing is saved, and the callers neither offer the sign-up page nor turn StartupLogin off.
bool SetLoginServer(Client &client, const std::string &strUsername);

// True in local-server mode; else what the system says of the network, true when it cannot tell.
bool IsConnectionOnline(Client &client);

} // namespace Kestrune
