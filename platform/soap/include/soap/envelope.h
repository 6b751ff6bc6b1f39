// The SOAP 1.1 wire format of the service, for the client and for servers that play the service:
// a description (WSDL, rpc style) whose soap:address names the endpoint, a call of `Connect` with its
// one string argument, and its string result or a fault. Values are XML-escaped by the writer.
//
// Readers take a document's bytes in the encoding their byte-order mark or declaration names (else
// UTF-8), refuse documents with a document type declaration, where the parser meets it, and never
// load anything from outside; the XML layer's bounds hold (a text of at most 10,000,000 bytes).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace soap {

inline constexpr std::string_view MethodName = "Connect";

// The largest answer taken, both as the bytes received and as the text they read as (UTF-8): the
// service's largest reply (4 MiB of markup, its cap in the server library) escaped in the envelope,
// where a character may take six bytes, with room to spare. An endless or hostile answer must not
// take the memory, whatever its encoding.
inline constexpr size_t MaxAnswer = size_t{32} << 20;

struct ServiceDescription {
    std::string endpoint;        // soap:address location of the service's port
    std::string soapAction;      // of the method's operation; may be empty
    std::string methodNamespace; // soap:body namespace of the method
};

std::string WriteServiceDescription(std::string_view serviceName, std::string_view endpoint,
                                    std::string_view methodNamespace);
// nullopt when the text is not a description or names no endpoint for that service.
std::optional<ServiceDescription> ReadServiceDescription(std::string_view wsdl, std::string_view serviceName);

std::string WriteCall(std::string_view methodNamespace, std::string_view argument);
// The argument of a call of `Connect`; nullopt for anything else.
std::optional<std::string> ReadCall(std::string_view envelope);

std::string WriteResult(std::string_view methodNamespace, std::string_view result);
std::string WriteFault(std::string_view faultString);

struct CallOutcome {
    std::optional<std::string> result; // the method's result
    std::optional<std::string> fault;  // the fault string of a SOAP fault
    std::string refusal;               // why the text was not read, when it was not
};
// Result and fault both empty when the text is neither.
CallOutcome ReadResult(std::string_view envelope);

} // namespace soap
