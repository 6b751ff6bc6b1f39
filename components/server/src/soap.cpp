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

SOAP::SOAP() : SOAP(Environment{}) {}

SOAP::SOAP(Environment environment) : d(std::make_unique<Private>(std::move(environment))) {}

SOAP::~SOAP()
{
    if (d->sessionId <= 0)
        return;
    try {
        UserLogout();
    } catch (...) {
        // Releasing the object must finish whatever the server does; the caller hears nothing.
    }
}

void SOAP::SetWSDL_URL(std::string_view strURL)
{
    std::string url(strURL);
    std::replace(url.begin(), url.end(), '\\', '/');
    d->wsdlUrl = std::move(url);
}

void SOAP::SetRemoteObject(std::string_view strObject) { d->remoteObject = strObject; }
int32_t SOAP::SOAPTimeout() const { return d->timeout; }
void SOAP::SetSOAPTimeout(int32_t lngMilliseconds) { d->timeout = lngMilliseconds; }
bool SOAP::ProxyEnable() const { return d->proxyEnable; }
void SOAP::SetProxyEnable(bool fEnable) { d->proxyEnable = fEnable; }
std::string SOAP::ProxyName() const { return d->proxyName; }
void SOAP::SetProxyName(std::string_view strServerName) { d->proxyName = strServerName; }
int32_t SOAP::ProxyPort() const { return d->proxyPort; }
void SOAP::SetProxyPort(int32_t lngPortNumber) { d->proxyPort = lngPortNumber; }
void SOAP::SetEncrypt(bool fEncrypt) { d->encrypt = fEncrypt; }
bool SOAP::Encrypt() const { return d->encrypt; }
int32_t SOAP::SessionID() const { return d->sessionId; }
void SOAP::SetSessionID(int32_t lngSessionID) { d->sessionId = lngSessionID; }

std::string SOAP::UserLogin(std::string_view strUsername, std::string_view strPassword, std::string_view strHostName,
                            std::string_view strIPAddress, int32_t lngOpenSessionID, int32_t lngLastSessionID,
                            std::string_view strLoginSource, std::string_view strPromoCode)
{
    return Guarded("SOAP", "UserLogin", [&] {
        const std::string request = RequestElement("kst_user_login")
                                        .Add("username", strUsername)
                                        .Add("password", strPassword)
                                        .Add("host_name", strHostName)
                                        .Add("ip_address", strIPAddress)
                                        .Add("session_id", lngOpenSessionID)
                                        .Add("last_session_id", lngLastSessionID)
                                        .Add("source", strLoginSource)
                                        .Add("promo_code", strPromoCode)
                                        .Text();
        const xml::Document reply = d->Communicate(request).document;
        d->sessionId = detail::ToWhole<int32_t>(reply.DocumentElement().GetAttribute("session_id"), "session_id");
        return reply.Xml();
    });
}

std::string SOAP::UserLogout()
{
    return Guarded("SOAP", "UserLogout", [&] {
        std::string payload =
            d->Communicate(RequestElement("kst_user_logout").Add("session_id", d->sessionId).Text()).text;
        d->sessionId = 0;
        return payload;
    });
}

std::string SOAP::GetApplicationData(bool fRetrieveData)
{
    return Guarded("SOAP", "GetApplicationData", [&] {
        return d->Communicate(RequestElement("kst_getapplicationdata")
                                  .Add("session_id", d->sessionId)
                                  .Add("ignore_data", fRetrieveData ? "0" : "1")
                                  .Text())
            .text;
    });
}

std::string SOAP::DownloadStart(int32_t lngURLID, std::string_view strType, std::string_view strTool)
{
    return Guarded("SOAP", "DownloadStart", [&] {
        return d->Communicate(RequestElement("kst_download_start")
                                  .Add("session_id", d->sessionId)
                                  .Add("url_id", lngURLID)
                                  .Add("type", strType)
                                  .Add("download_tool", strTool)
                                  .Text())
            .text;
    });
}

std::string SOAP::DownloadEnd(int32_t lngDownloadID, int32_t lngStatusID, Currency curBytes)
{
    return Guarded("SOAP", "DownloadEnd", [&] {
        return d->Communicate(RequestElement("kst_download_end")
                                  .Add("session_id", d->sessionId)
                                  .Add("download_id", lngDownloadID)
                                  .Add("status_id", lngStatusID)
                                  .Add("bytes", curBytes)
                                  .Text())
            .text;
    });
}

std::string SOAP::DownloadUpdate(int32_t lngDownloadID, Currency curBytes)
{
    return Guarded("SOAP", "DownloadUpdate", [&] {
        return d->Communicate(RequestElement("kst_download_update")
                                  .Add("session_id", d->sessionId)
                                  .Add("download_id", lngDownloadID)
                                  .Add("bytes", curBytes)
                                  .Text())
            .text;
    });
}

bool SOAP::SendUserDetails(std::string_view strUsername)
{
    return Guarded("SOAP", "SendUserDetails", [&] {
        const xml::Document reply =
            d->Communicate(RequestElement("kst_senduserdetails").Add("username", strUsername).Text()).document;
        return detail::ToWhole<int16_t>(reply.DocumentElement().GetAttribute("success"), "success") == 1;
    });
}

std::string SOAP::GetKestruneData(bool fRetrieveData)
{
    return Guarded("SOAP", "GetKestruneData", [&] {
        return d->Communicate(RequestElement("kst_getkestrunedata")
                                              .Add("session_id", d->sessionId)
                                              .Add("timestamp", "")
                                              .Add("refresh", "0")
                                              .Add("ignore_data", fRetrieveData ? "0" : "1")
                                              .Text())
            .document.Xml();
    });
}

std::string SOAP::URLGetDetails(int32_t lngURLID)
{
    return Guarded("SOAP", "URLGetDetails", [&] {
        return d->Communicate(
                    RequestElement("kst_url_getdetails").Add("session_id", d->sessionId).Add("url_id", lngURLID).Text())
            .document.Xml();
    });
}

bool SOAP::UserExists(std::string_view strUsername)
{
    return Guarded("SOAP", "UserExists", [&] {
        const xml::Document reply =
            d->Communicate(
                 RequestElement("kst_user_exists").Add("session_id", d->sessionId).Add("username", strUsername).Text())
                .document;
        return detail::ToWhole<int16_t>(reply.DocumentElement().GetAttribute("exists"), "exists") == 1;
    });
}

} // namespace kstSOAP
