/*
 * Calls the remote method over SOAP. Init stores the description URL and service name, and Connect
 * asks Private::Describe for the endpoint. Connect then writes the call envelope, posts it through
 * detail::Exchange and turns the answer into the result or a thrown com::Error. Describe fetches
 * and checks the description at the first call after Init and keeps it; Init drops it, so a
 * changed URL is read anew. A Connect before any Init has an empty URL and fails as
 * EndpointNotLocated.
 */
#include "soap/client.h"

#include "http_p.h"
#include "soap/envelope.h"

#include "com/error.h"
#include "com/text.h"

#include <optional>

namespace soap {

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && com::EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

[[noreturn]] void Fail(int32_t number, std::string description)
{
    throw com::Error(number, "soap", std::move(description));
}

} // namespace

class Client::Private {
public:
    std::string trustedCaPem;
    std::string wsdlUrl;
    std::string serviceName;
    ConnectorProperties connector;
    std::optional<ServiceDescription> description;

    // Every failure throws before the description is kept, so the next call fetches it again
    // instead of reusing a bad one.
    const ServiceDescription &Describe()
    {
        if (description)
            return *description;
        if (!StartsWithNoCase(wsdlUrl, "http://") && !StartsWithNoCase(wsdlUrl, "https://"))
            Fail(EndpointNotLocated, "The service description URL is not an http or https URL: " + wsdlUrl);
        const detail::HttpAnswer answer = detail::Exchange(wsdlUrl, nullptr, {}, connector, trustedCaPem);
        if (answer.status < 200 || answer.status > 299)
            Fail(detail::StatusError(answer.status),
                 "The service description " + wsdlUrl + " was answered with HTTP " + std::to_string(answer.status));
        std::optional<ServiceDescription> found = ReadServiceDescription(answer.body, serviceName);
        if (!found)
            Fail(EndpointNotLocated, "The service description " + wsdlUrl + " names no endpoint for " + serviceName);
        const bool secureDescription = StartsWithNoCase(wsdlUrl, "https://");
        if (!StartsWithNoCase(found->endpoint, "https://") &&
            (secureDescription || !StartsWithNoCase(found->endpoint, "http://")))
            Fail(EndpointNotLocated, "The service description " + wsdlUrl + " names an endpoint that is not " +
                                         (secureDescription ? "https" : "http or https") + ": " + found->endpoint);
        description = std::move(found);
        return *description;
    }
};

Client::Client(std::string trustedCaPem) : d(std::make_unique<Private>())
{
    d->trustedCaPem = std::move(trustedCaPem);
}

Client::~Client() = default;

void Client::Init(std::string_view wsdlUrl, std::string_view serviceName)
{
    d->wsdlUrl = wsdlUrl;
    d->serviceName = serviceName;
    d->description.reset();
}

ConnectorProperties &Client::Connector() { return d->connector; }

std::string Client::Connect(std::string_view text)
{
    const ServiceDescription &service = d->Describe();
    const std::string body = WriteCall(service.methodNamespace, text);
    const std::vector<std::string> headers = {"Content-Type: text/xml; charset=utf-8",
                                              "SOAPAction: \"" + service.soapAction + "\"", "Expect:"};
    const detail::HttpAnswer answer = detail::Exchange(service.endpoint, &body, headers, d->connector, d->trustedCaPem);
    const CallOutcome outcome = ReadResult(answer.body);
    // The fault is read before the status, so an HTTP 500 whose body is a SOAP fault throws
    // ServerFault with the fault string rather than the status's own code.
    if (outcome.fault)
        Fail(ServerFault, "The service answered with a fault: " + *outcome.fault);
    if (answer.status < 200 || answer.status > 299)
        Fail(detail::StatusError(answer.status),
             "The service " + service.endpoint + " was answered with HTTP " + std::to_string(answer.status));
    // A 2xx answer without a result throws ServerFault, with Parse's refusal appended when the
    // body could not be read at all.
    if (!outcome.result)
        Fail(ServerFault, "The answer of " + service.endpoint + " holds no result of " + std::string(MethodName) +
                              (outcome.refusal.empty() ? std::string() : ": " + outcome.refusal));
    return *outcome.result;
}

} // namespace soap
