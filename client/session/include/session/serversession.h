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

    // The server object. Soap() throws com::Error (object not set) while there is none; each
    // program looks for its object first where the error it reports must name its own procedure.
    bool HasSoap() const { return objSOAP != nullptr; }
    kstSOAP::SOAP &Soap();
    void SetSoap(std::unique_ptr<kstSOAP::SOAP> soap);
    // A server object released with a session open logs that session out as it goes.
    void ReleaseSoap();

    // The two set-ups of the server object, as the functions above; both throw without one.
    void ApplyConnectionSettings(kstConfig::Settings &settings);
    // Points it at the login server and keeps whether that named this computer.
    bool PointAtLoginServer(std::string_view computerName);
    // The open session's identifier, as the server object has it; 0 without one.
    int32_t SessionID() const;

    // The login server the program talks to. A server that another server names is reached over
    // the same scheme; the scheme is saved with the server and handed to the download tool with it.
    const LoginServer &Server() const { return strLoginServer; }
    // A server to talk to from now on, not yet pointed at. saved: it came from the settings (not
    // the command line), so a login need not save it again.
    void SetServer(LoginServer server, bool saved = false);
    // Another host over the same scheme; the account's e-mail domain stays.
    void SetHost(std::string host);
    // The server that holds the user's account, over the same scheme, and the e-mail domain it
    // names for the account.
    void SetAccountServer(std::string host, std::string emailDomain);
    const std::string &EmailDomain() const { return strEmailDomain; }
    bool ServerSaved() const { return fLoginServerSaved; }
    // The last PointAtLoginServer found the login server named like this computer.
    bool IsLocalServer() const { return fLocalServer; }

    // The client's own version must be updated (or installed again) before the user goes on.
    bool UpdateRequired() const { return fUpdateRequired; }
    void SetUpdateRequired(bool required) { fUpdateRequired = required; }

private:
    std::unique_ptr<kstSOAP::SOAP> objSOAP;
    LoginServer strLoginServer;
    std::string strEmailDomain;
    bool fLoginServerSaved = false;
    bool fLocalServer = false;
    bool fUpdateRequired = false;
};

} // namespace session
