#include "session/serversession.h"

#include "com/error.h"
#include "com/text.h"
#include "kstConfig/settings.h"
#include "kstSOAP/soap.h"

namespace session {

namespace {

constexpr std::string_view ServicePath = "/Soap/kstRope.wsdl";

std::string_view HostName(std::string_view host)
{
    if (host.starts_with('['))
        return host; // an IPv6 address is never a computer's name
    return host.substr(0, host.rfind(':'));
}

// The server object, or the error every program reports for a missing object.
kstSOAP::SOAP &NeedSoap(const std::unique_ptr<kstSOAP::SOAP> &soap)
{
    if (!soap)
        throw com::Error(com::ObjectNotSetError, "Kestrune", "Object variable or With block variable not set");
    return *soap;
}

} // namespace

LoginServer LoginServer::Parse(std::string_view text)
{
    LoginServer server;
    text = com::Trim(text, " \t\r\n");
    for (const std::string_view scheme : {"https", "http"}) {
        const size_t length = scheme.size() + 3;
        if (text.size() >= length && com::EqualsNoCase(text.substr(0, scheme.size()), scheme) &&
            text.substr(scheme.size(), 3) == "://") {
            server.scheme = std::string(scheme);
            text.remove_prefix(length);
            if (text.ends_with('/'))
                text.remove_suffix(1);
            break;
        }
    }
    server.host = std::string(text);
    return server;
}

std::string LoginServer::Text() const { return scheme == "http" ? host : scheme + "://" + host; }

std::string LoginServer::Address(std::string_view path) const { return scheme + "://" + host + std::string(path); }

bool NamesThisComputer(const LoginServer &server, std::string_view computerName)
{
    return !computerName.empty() && com::EqualsNoCase(HostName(server.host), computerName);
}

std::string ThisComputerMessage(const LoginServer &server, std::string_view programName)
{
    return "The login server '" + server.host + "' is the name of this computer, and " + std::string(programName) +
           " cannot reach a server on this computer by that name." + "\r\n\r\n" + "Start " +
           std::string(programName) + " with the server's address instead (for example " + server.scheme +
           "://127.0.0.1).";
}

void ApplyConnectionSettings(kstSOAP::SOAP &soap, kstConfig::Settings &settings)
{
    soap.SetSOAPTimeout(settings.ConnectionSOAPTimeout());
    soap.SetProxyEnable(settings.ConnectionUseProxyServer());
    soap.SetProxyName(settings.ConnectionProxyServerName());
    soap.SetProxyPort(settings.ConnectionProxyServerPort());
    soap.SetEncrypt(true);
}

bool PointAtLoginServer(kstSOAP::SOAP &soap, const LoginServer &server, std::string_view computerName)
{
    if (NamesThisComputer(server, computerName)) {
        soap.SetWSDL_URL("");
        soap.SetRemoteObject("kstRope.Rope");
        return true;
    }
    soap.SetWSDL_URL(server.Address(ServicePath));
    soap.SetRemoteObject("kstRope");
    return false;
}

ServerSession::ServerSession() = default;

ServerSession::~ServerSession() = default;

kstSOAP::SOAP &ServerSession::Soap() { return NeedSoap(objSOAP); }

void ServerSession::SetSoap(std::unique_ptr<kstSOAP::SOAP> soap) { objSOAP = std::move(soap); }

void ServerSession::ReleaseSoap() { objSOAP.reset(); }

void ServerSession::ApplyConnectionSettings(kstConfig::Settings &settings)
{
    session::ApplyConnectionSettings(Soap(), settings);
}

bool ServerSession::PointAtLoginServer(std::string_view computerName)
{
    fLocalServer = session::PointAtLoginServer(Soap(), strLoginServer, computerName);
    return fLocalServer;
}

int32_t ServerSession::SessionID() const { return objSOAP ? objSOAP->SessionID() : 0; }

void ServerSession::SetServer(LoginServer server, bool saved)
{
    strLoginServer = std::move(server);
    fLoginServerSaved = saved;
    fLocalServer = false;
}

void ServerSession::SetHost(std::string host) { strLoginServer.host = std::move(host); }

void ServerSession::SetAccountServer(std::string host, std::string emailDomain)
{
    strLoginServer.host = std::move(host);
    strEmailDomain = std::move(emailDomain);
}

} // namespace session
