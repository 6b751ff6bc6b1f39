// The server session both programs share: which login server they talk to and over which scheme,
// and how the server object is set up for it. The client and the download tool each keep one
// ServerSession, so a session opened by the client is continued by the tool over the same scheme,
// host, proxy and time-out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kstConfig {
class Settings;
}
namespace kstSOAP {
class SOAP;
}

namespace session {

// A login server: its host (with an optional ":port") and the scheme it is reached over.
struct LoginServer {
    std::string host;
    std::string scheme = "http";

    // "host", "host:port" or an address "http://host/" or "https://host:port" (scheme in any case,
    // blanks around and one "/" at the end allowed). An empty text gives an empty host.
    static LoginServer Parse(std::string_view text);
    // The text that is saved and handed to the download tool: the bare host over HTTP, as it
    // always was, "https://" + host over HTTPS. Parse reads it back.
    std::string Text() const;
    // scheme + "://" + host + path: a page, or the service description, on the login server.
    std::string Address(std::string_view path) const;

    bool operator==(const LoginServer &) const = default;
};

// True when the host (its port aside) is this computer's name, in any case. A server on this
// computer was once reached through a local object by that name; there is none on this desktop,
// so such a server cannot be logged into by its name.
bool NamesThisComputer(const LoginServer &server, std::string_view computerName);

// What the user is told when the login server names this computer.
std::string ThisComputerMessage(const LoginServer &server, std::string_view programName);

// The connection settings of the server object: time-out, proxy (from the settings, read now)
// and encryption on.
void ApplyConnectionSettings(kstSOAP::SOAP &soap, kstConfig::Settings &settings);

// Points the server object at the login server's service description over its scheme. A server
// that names this computer gets the local object's name and no description, so that its requests
// fail with a reason instead of reaching another host. Answers whether it named this computer.
bool PointAtLoginServer(kstSOAP::SOAP &soap, const LoginServer &server, std::string_view computerName);

// The server object and what a program knows of its login: one per program, made empty; the
// program makes the server object when it makes its other objects.
class ServerSession {
public:
    ServerSession();
    ~ServerSession();
    ServerSession(const ServerSession &) = delete;
    ServerSession &operator=(const ServerSession &) = delete;

    // The two set-ups of the server object, as the functions above. Without a server object they
    // throw com::Error (object not set); each program looks for its object first, so that the
    // error it reports names its own procedure.
    void ApplyConnectionSettings(kstConfig::Settings &settings);
    // Points it at strLoginServer; fLocalServer keeps whether that named this computer.
    bool PointAtLoginServer(std::string_view computerName);
    // The open session's identifier, as the server object has it; 0 without one.
    int32_t SessionID() const;

    std::unique_ptr<kstSOAP::SOAP> objSOAP;
    // The login server the program talks to. A server that another server names is reached over
    // the same scheme; the scheme is saved with the server and handed to the download tool with it.
    LoginServer strLoginServer;
    // The user's e-mail domain, as the login server that holds the account names it.
    std::string strEmailDomain;
    // The login server came from the settings (not the command line), so a login need not save it.
    bool fLoginServerSaved = false;
    bool fLocalServer = false;
    // The client's own version must be updated (or installed again) before the user goes on.
    bool fUpdateRequired = false;
};

} // namespace session
