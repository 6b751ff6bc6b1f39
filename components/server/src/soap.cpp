/*
 * Builds and sends the client's requests to the login service: each call names one request element
 * with RequestElement, hands its text to Private::Communicate and turns the unwrapped payload into
 * a string, a boolean or a session number. Every call runs inside Guarded with the class and
 * method names, which the tests see in the error source "Kestrune SOAP Interface.SOAP.UserLogin".
 * The session number in Private is the one piece of state the calls share: UserLogin sets it,
 * UserLogout clears it, every other request except SendUserDetails sends it as session_id, and the
 * destructor logs out while it is positive.
 */
#include "kstSOAP/soap.h"

#include "convert_p.h"
#include "general_p.h"
#include "request_p.h"
#include "soap_p.h"

#include "soap/client.h"
#include "xml/xml.h"

#include <algorithm>

namespace kstSOAP {

using detail::Guarded;
using detail::RequestElement;

// Delegates with a default Environment, so both constructors build Private the same way.
SOAP::SOAP() : SOAP(Environment{}) {}

SOAP::SOAP(Environment environment) : d(std::make_unique<Private>(std::move(environment))) {}

SOAP::~SOAP()
{
    // Zero means no session and a negative number is never logged out, so only a positive session
    // costs a request at destruction.
    if (d->sessionId <= 0)
        return;
    // A destructor must not throw, so every failure of the logout is swallowed; a caller who needs
    // to know it failed must call UserLogout first.
    try {
        UserLogout();
    } catch (...) {
        // Releasing the object must finish whatever the server does; the caller hears nothing.
    }
}

void SOAP::SetWSDL_URL(std::string_view url)
{
    std::string slashed(url);
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    d->wsdlUrl = std::move(slashed);
}

// Each setter only stores into Private with no check. A number given to SetSessionID is sent by
// the later requests and logged out by the destructor if positive.
void SOAP::SetRemoteObject(std::string_view object) { d->remoteObject = object; }
int32_t SOAP::SOAPTimeout() const { return d->timeout; }
void SOAP::SetSOAPTimeout(int32_t milliseconds) { d->timeout = milliseconds; }
bool SOAP::ProxyEnable() const { return d->proxyEnable; }
void SOAP::SetProxyEnable(bool enable) { d->proxyEnable = enable; }
std::string SOAP::ProxyName() const { return d->proxyName; }
void SOAP::SetProxyName(std::string_view serverName) { d->proxyName = serverName; }
int32_t SOAP::ProxyPort() const { return d->proxyPort; }
void SOAP::SetProxyPort(int32_t portNumber) { d->proxyPort = portNumber; }
void SOAP::SetEncrypt(bool encrypt) { d->encrypt = encrypt; }
bool SOAP::Encrypt() const { return d->encrypt; }
int32_t SOAP::SessionID() const { return d->sessionId; }
void SOAP::SetSessionID(int32_t sessionId) { d->sessionId = sessionId; }

std::string SOAP::UserLogin(std::string_view username, std::string_view password, std::string_view hostName,
                            std::string_view ipAddress, int32_t openSessionId, int32_t lastSessionId,
                            std::string_view loginSource, std::string_view promoCode)
{
    return Guarded("SOAP", "UserLogin", [&] {
        const std::string request = RequestElement("kst_user_login")
                                        .Add("username", username)
                                        .Add("password", password)
                                        .Add("host_name", hostName)
                                        .Add("ip_address", ipAddress)
                                        .Add("session_id", openSessionId)
                                        .Add("last_session_id", lastSessionId)
                                        .Add("source", loginSource)
                                        .Add("promo_code", promoCode)
                                        .Text();
        // The new session is taken only after the reply has been unwrapped and its session_id
        // read, so a failed exchange or a non-numeric number leaves the old session in place, as
        // the fault tests check.
        const xml::Document reply = d->Communicate(request).document;
        d->sessionId = detail::ToWhole<int32_t>(reply.DocumentElement().GetAttribute("session_id"), "session_id");
        // What is returned is the reply element written out from the parsed tree, not the received
        // text.
        return reply.Xml();
    });
}

std::string SOAP::UserLogout()
{
    return Guarded("SOAP", "UserLogout", [&] {
        std::string payload =
            d->Communicate(RequestElement("kst_user_logout").Add("session_id", d->sessionId).Text()).text;
        // The session is cleared only after the server answered; if Communicate throws, the number
        // stays and the destructor will try the logout again.
        d->sessionId = 0;
        return payload;
    });
}

std::string SOAP::GetApplicationData(bool retrieveData)
{
    return Guarded("SOAP", "GetApplicationData", [&] {
        return d->Communicate(RequestElement("kst_getapplicationdata")
                                  .Add("session_id", d->sessionId)
                                  .Add("ignore_data", retrieveData ? "0" : "1")
                                  .Text())
            .text;
    });
}

std::string SOAP::DownloadStart(int32_t urlId, std::string_view type, std::string_view tool)
{
    return Guarded("SOAP", "DownloadStart", [&] {
        return d->Communicate(RequestElement("kst_download_start")
                                  .Add("session_id", d->sessionId)
                                  .Add("url_id", urlId)
                                  .Add("type", type)
                                  .Add("download_tool", tool)
                                  .Text())
            .text;
    });
}

std::string SOAP::DownloadEnd(int32_t downloadId, int32_t statusId, Currency bytes)
{
    return Guarded("SOAP", "DownloadEnd", [&] {
        return d->Communicate(RequestElement("kst_download_end")
                                  .Add("session_id", d->sessionId)
                                  .Add("download_id", downloadId)
                                  .Add("status_id", statusId)
                                  .Add("bytes", bytes)
                                  .Text())
            .text;
    });
}

std::string SOAP::DownloadUpdate(int32_t downloadId, Currency bytes)
{
    return Guarded("SOAP", "DownloadUpdate", [&] {
        return d->Communicate(RequestElement("kst_download_update")
                                  .Add("session_id", d->sessionId)
                                  .Add("download_id", downloadId)
                                  .Add("bytes", bytes)
                                  .Text())
            .text;
    });
}

bool SOAP::SendUserDetails(std::string_view username)
{
    return Guarded("SOAP", "SendUserDetails", [&] {
        // Sent without a session: only the username goes with it.
        const xml::Document reply =
            d->Communicate(RequestElement("kst_senduserdetails").Add("username", username).Text()).document;
        // Only exactly 1 counts as success, so "0" or "2" give false; a value that is not a whole
        // number raises an error instead, 13 in the tests.
        return detail::ToWhole<int16_t>(reply.DocumentElement().GetAttribute("success"), "success") == 1;
    });
}

std::string SOAP::GetKestruneData(bool retrieveData)
{
    return Guarded("SOAP", "GetKestruneData", [&] {
        return d->Communicate(RequestElement("kst_getkestrunedata")
                                              .Add("session_id", d->sessionId)
                                              .Add("timestamp", "")
                                              .Add("refresh", "0")
                                              .Add("ignore_data", retrieveData ? "0" : "1")
                                              .Text())
            .document.Xml();
    });
}

std::string SOAP::URLGetDetails(int32_t urlId)
{
    return Guarded("SOAP", "URLGetDetails", [&] {
        return d->Communicate(
                    RequestElement("kst_url_getdetails").Add("session_id", d->sessionId).Add("url_id", urlId).Text())
            .document.Xml();
    });
}

bool SOAP::UserExists(std::string_view username)
{
    return Guarded("SOAP", "UserExists", [&] {
        const xml::Document reply =
            d->Communicate(
                 RequestElement("kst_user_exists").Add("session_id", d->sessionId).Add("username", username).Text())
                .document;
        // Same rule as SendUserDetails: 1 is true, any other number false, non-numeric an error.
        return detail::ToWhole<int16_t>(reply.DocumentElement().GetAttribute("exists"), "exists") == 1;
    });
}

} // namespace kstSOAP
