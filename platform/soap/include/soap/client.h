// The SOAP client: initialised from a service description (WSDL) URL and a service name, it calls
// the service's one remote method `Connect` (text in, text out) over HTTP or HTTPS.
//
// Certificates and host names are always checked; redirects are not followed; only http and https
// URLs are used, and an endpoint that a description fetched over HTTPS names must be HTTPS too.
// Every failure throws com::Error whose number is one of the ClientError codes below and whose
// description says what happened.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace soap {

// What went wrong, one code per kind of failure a caller tells apart.
enum ClientError : int32_t {
    AccessDenied = 5051,       // HTTP 401
    Forbidden = 5052,          // HTTP 403
    EndpointNotLocated = 5053, // no usable description or endpoint, or not an http(s) URL
    ResourceNotFound = 5054,   // HTTP 404
    ServerFault = 5100,        // HTTP 5xx, a SOAP fault, an answer without the method's result, or one
                               // past a bound (its body, its head or trailer fields, a line of them)
    InvalidCall = 5200,        // any other refusal of the request
    ConnectionError = 5300,    // the secure connection failed: handshake, certificate, host name
    TimedOut = 5400,           // no whole answer within the time-out
    ConnectionDropped = 5404,  // the connection ended before the answer was whole
    NameNotResolved = 5405,    // the host name does not resolve
    CouldNotContact = 5409,    // refused or unreachable
    ProxyFailure = 5416,       // the proxy cannot be resolved, reached or used
};

// The one remote method of the service, text in, text out. A local object that a server on the
// same computer provides has the same contract.
class Remote {
public:
    virtual ~Remote() = default;
    virtual std::string Connect(std::string_view text) = 0;
};

// The connector's settings, read at each call.
struct ConnectorProperties {
    int32_t Timeout = 30000; // milliseconds for each exchange (the description, the call); 0 or less: none
    bool UseProxy = false;   // off: always direct, whatever the environment says
    std::string ProxyServer;
    int32_t ProxyPort = 0;
};

class Client : public Remote {
public:
    // `trustedCaPem`: PEM certificates to trust in place of the system's store (tests with their own
    // certificate authority); empty: the system's store, or the authorities that SSL_CERT_FILE and
    // SSL_CERT_DIR name, as for file transfers (inet/authorities.h).
    explicit Client(std::string trustedCaPem = {});
    ~Client() override;
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    // Remembers the description and the service; the description is read at the first call, under
    // the connector's time-out and proxy.
    void Init(std::string_view wsdlUrl, std::string_view serviceName);
    ConnectorProperties &Connector();

    std::string Connect(std::string_view text) override;

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace soap
