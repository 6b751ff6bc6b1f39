// The state of a SOAP object and its transport.
#pragma once

#include "kstSOAP/soap.h"
#include "unwrap_p.h"

#include <functional>
#include <string>

namespace kstSOAP {

class SOAP::Private {
public:
    explicit Private(Environment environment) : environment(std::move(environment)) {}

    // Sends the request element and returns the payload of its reply.
    detail::Payload Communicate(const std::string &request);
    // Asks for the data of every application of the installed data, `batch` identifiers per
    // request, and gathers the `element`s of all replies, in reply order, under `rootName`.
    std::string Gather(std::string_view installedXml, int16_t batch, std::string_view requestName,
                       std::string_view element, std::string_view rootName,
                       const std::function<void()> &betweenRequests);

    Environment environment;
    std::string wsdlUrl = "http://login.kestrune.net/Soap/kstRope.wsdl";
    std::string remoteObject = "kstRope";
    int32_t timeout = 30000;
    bool proxyEnable = false;
    std::string proxyName;
    int32_t proxyPort = 0;
    bool encrypt = false;
    int32_t sessionId = 0;
};

} // namespace kstSOAP
