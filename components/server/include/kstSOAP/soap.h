// The server requests: one method per operation of the product's server service, each sent as one
// request element through the service's remote method `Connect`, its reply checked and unwrapped.
//
// Every failure throws com::Error with the number as it arose (the SOAP client's code or one of the
// numbers below), the source "Kestrune SOAP Interface.SOAP.<method>" and the message of the
// component's error table. A failure changes no property: `SessionID` changes only on a successful
// login or logout. Request values are XML-escaped, so any text travels as written.
#pragma once

#include "com/currency.h"
#include "com/error.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace codec {
class KeySource;
}
namespace soap {
class Remote;
}

namespace kstSOAP {

inline constexpr int32_t CreateObjectError = com::ObjectError(2001);  // an outside object cannot be made
inline constexpr int32_t RequestXmlError = com::ObjectError(2002);    // the request is not well-formed
inline constexpr int32_t ReplyEnvelopeError = com::ObjectError(2003); // not XML, wrong root or reply element
inline constexpr int32_t EmptyEnvelopeError = com::ObjectError(2004); // the envelope has no child
inline constexpr int32_t ServerEventError = com::ObjectError(2005);   // the payload reports an event
inline constexpr int32_t InstalledXmlError = com::ObjectError(2006);  // installed data is not well-formed

// Byte counts are sent as their decimal text ("1234.5").
using com::Currency;

// The outside world of an object. Programs leave it as it is; tests bring their own.
struct Environment {
    // The encryption key; null: the codec's registry setting, shared with the server.
    std::shared_ptr<codec::KeySource> keys;
    // Certificates trusted in place of the system's store (PEM); empty: the system's store.
    std::string trustedCaPem;
    // Makes the local object of a server on this computer by its class name (used while WSDL_URL is
    // empty); null or a null answer: no such object exists here.
    std::function<std::unique_ptr<soap::Remote>(const std::string &className)> createLocalObject;
};

class SOAP {
public:
    SOAP();
    explicit SOAP(Environment environment);
    // With a session open (SessionID above 0) sends the logout first; its failure is dropped.
    ~SOAP();
    SOAP(const SOAP &) = delete;
    SOAP &operator=(const SOAP &) = delete;

    // Every "\" becomes "/". Empty: requests go to the local object named by RemoteObject.
    void SetWSDL_URL(std::string_view url);
    void SetRemoteObject(std::string_view object);
    int32_t SOAPTimeout() const;
    void SetSOAPTimeout(int32_t milliseconds);
    bool ProxyEnable() const;
    void SetProxyEnable(bool enable);
    std::string ProxyName() const;
    void SetProxyName(std::string_view serverName);
    int32_t ProxyPort() const;
    void SetProxyPort(int32_t portNumber);
    void SetEncrypt(bool encrypt);
    bool Encrypt() const;
    int32_t SessionID() const;
    void SetSessionID(int32_t sessionId);

    // Sets SessionID from the reply's session_id; returns the reply.
    std::string UserLogin(std::string_view username, std::string_view password, std::string_view hostName,
                          std::string_view ipAddress, int32_t openSessionId, int32_t lastSessionId,
                          std::string_view loginSource, std::string_view promoCode = {});
    // Sets SessionID to 0 when the server answers.
    std::string UserLogout();
    std::string GetApplicationData(bool retrieveData = false);
    // Ask for the data of every application `a` of the installed data, batch identifiers per
    // request, and return the gathered `a` (under "update_data") or `r` (under "rating_data").
    // `betweenRequests`, when given, runs after each request that another follows: a caller on a
    // window's thread lets its messages run there, so that hundreds of installations never hold
    // the window for the whole of their requests.
    std::string GetPatchData(std::string_view installedXml, int16_t batch = 10,
                             const std::function<void()> &betweenRequests = {});
    std::string GetRatingData(std::string_view installedXml, int16_t batch = 10,
                              const std::function<void()> &betweenRequests = {});
    std::string DownloadStart(int32_t urlId, std::string_view type = "Patch", std::string_view tool = {});
    std::string DownloadEnd(int32_t downloadId, int32_t statusId, Currency bytes);
    std::string DownloadUpdate(int32_t downloadId, Currency bytes);
    bool SendUserDetails(std::string_view username);
    std::string GetKestruneData(bool retrieveData = false);
    std::string URLGetDetails(int32_t urlId);
    bool UserExists(std::string_view username);
    // The server on which the user's account lives: "kst_user_getloginserver" with exists, current,
    // http_domain, https_domain and email_domain. Other servers are asked over the same scheme and
    // checks as this one; WSDL_URL is the same afterwards.
    std::string UserGetLoginServer(std::string_view username, bool testCurrent = true);

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace kstSOAP
