#include "soap/envelope.h"

#include "xml/markup.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>
#include <memory>
#include <new>

namespace soap {

namespace {

constexpr std::string_view kEnvelopeNs = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr std::string_view kWsdlNs = "http://schemas.xmlsoap.org/wsdl/";
constexpr std::string_view kWsdlSoapNs = "http://schemas.xmlsoap.org/wsdl/soap/";
constexpr std::string_view kArgumentName = "strRequest";

struct DocFree {
    void operator()(xmlDoc *doc) const { xmlFreeDoc(doc); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

// Far above what an envelope or a description holds: the argument and the result travel as
// escaped text, not as elements.
constexpr size_t kMaxTags = 4096;
constexpr size_t kMaxAttributes = 256;

// Errors are the reader's to report as "not an envelope"; libxml2 must not print them.
void IgnoreError(void *, xmlErrorPtr) {}

DocPtr Parse(std::string_view text)
{
    if (text.size() > static_cast<size_t>(INT32_MAX))
        return nullptr;
    const xml::MarkupCount markup = xml::CountMarkup(text);
    if (markup.tags > kMaxTags || markup.mostAttributes > kMaxAttributes)
        return nullptr;
    xmlInitParser();
    const std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> context(xmlNewParserCtxt(),
                                                                                &xmlFreeParserCtxt);
    if (!context)
        throw std::bad_alloc();
    context->sax->serror = &IgnoreError;
    // HUGE lifts the library's own 10 MB limit on one text: the result is one escaped text, and
    // the answer's size is capped where it is received.
    DocPtr doc(xmlCtxtReadMemory(context.get(), text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                                 XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE));
    if (doc && !context->wellFormed)
        return nullptr;
    // SOAP forbids a document type declaration; refusing it also keeps entity tricks out.
    if (doc && (doc->intSubset || doc->extSubset))
        return nullptr;
    return doc;
}

std::string_view Name(const xmlNode *node) { return reinterpret_cast<const char *>(node->name); }

std::string_view Namespace(const xmlNode *node)
{
    return node->ns && node->ns->href ? std::string_view(reinterpret_cast<const char *>(node->ns->href))
                                      : std::string_view();
}

bool Is(const xmlNode *node, std::string_view ns, std::string_view name)
{
    return node && node->type == XML_ELEMENT_NODE && Name(node) == name && Namespace(node) == ns;
}

const xmlNode *FirstElement(const xmlNode *parent)
{
    for (const xmlNode *n = parent ? parent->children : nullptr; n; n = n->next) {
        if (n->type == XML_ELEMENT_NODE)
            return n;
    }
    return nullptr;
}

template <class Pred>
const xmlNode *FindChild(const xmlNode *parent, Pred pred)
{
    for (const xmlNode *n = parent ? parent->children : nullptr; n; n = n->next) {
        if (n->type == XML_ELEMENT_NODE && pred(n))
            return n;
    }
    return nullptr;
}

std::optional<std::string> Attribute(const xmlNode *node, const char *name)
{
    xmlChar *value = xmlGetNoNsProp(node, reinterpret_cast<const xmlChar *>(name));
    if (!value)
        return std::nullopt;
    std::string text(reinterpret_cast<const char *>(value));
    xmlFree(value);
    return text;
}

std::string Content(const xmlNode *node)
{
    xmlChar *value = xmlNodeGetContent(node);
    std::string text = value ? reinterpret_cast<const char *>(value) : "";
    xmlFree(value);
    return text;
}

// Escapes for text and attribute values alike; carriage returns and tabs survive attribute
// normalisation as character references.
std::string Escape(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\r': out += "&#13;"; break;
        case '\t': out += "&#9;"; break;
        case '\n': out += "&#10;"; break;
        default: out += c;
        }
    }
    return out;
}

// "tns:Binding" -> "Binding"
std::string_view LocalPart(std::string_view qname)
{
    const auto colon = qname.find(':');
    return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

const xmlNode *Body(const xmlDoc *doc)
{
    const xmlNode *root = xmlDocGetRootElement(doc);
    if (!Is(root, kEnvelopeNs, "Envelope"))
        return nullptr;
    return FindChild(root, [](const xmlNode *n) { return Is(n, kEnvelopeNs, "Body"); });
}

std::string Envelope(std::string_view body)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"";
    text += kEnvelopeNs;
    text += "\"><SOAP-ENV:Body>";
    text += body;
    text += "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
    return text;
}

} // namespace

std::string WriteServiceDescription(std::string_view serviceName, std::string_view endpoint,
                                    std::string_view methodNamespace)
{
    const std::string name = Escape(serviceName);
    const std::string ns = Escape(methodNamespace);
    const std::string body = "<soap:body use=\"literal\" namespace=\"" + ns + "\"/>";
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    text += "<definitions name=\"" + name + "\" targetNamespace=\"" + ns + "\" xmlns=\"" + std::string(kWsdlNs) +
            "\" xmlns:soap=\"" + std::string(kWsdlSoapNs) + "\" xmlns:tns=\"" + ns +
            "\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">\n";
    text += "<message name=\"ConnectRequest\"><part name=\"strRequest\" type=\"xsd:string\"/></message>\n";
    text += "<message name=\"ConnectResponse\"><part name=\"Result\" type=\"xsd:string\"/></message>\n";
    text += "<portType name=\"" + name + "SoapPort\"><operation name=\"Connect\"><input message=\"tns:ConnectRequest\"/>"
            "<output message=\"tns:ConnectResponse\"/></operation></portType>\n";
    text += "<binding name=\"" + name + "SoapBinding\" type=\"tns:" + name + "SoapPort\">"
            "<soap:binding style=\"rpc\" transport=\"http://schemas.xmlsoap.org/soap/http\"/>"
            "<operation name=\"Connect\"><soap:operation soapAction=\"" + ns + "#Connect\"/><input>" + body +
            "</input><output>" + body + "</output></operation></binding>\n";
    text += "<service name=\"" + name + "\"><port name=\"" + name + "SoapPort\" binding=\"tns:" + name +
            "SoapBinding\"><soap:address location=\"" + Escape(endpoint) + "\"/></port></service>\n";
    text += "</definitions>\n";
    return text;
}

std::optional<ServiceDescription> ReadServiceDescription(std::string_view wsdl, std::string_view serviceName)
{
    const DocPtr doc = Parse(wsdl);
    const xmlNode *root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!Is(root, kWsdlNs, "definitions"))
        return std::nullopt;
    const xmlNode *service = FindChild(root, [&](const xmlNode *n) {
        return Is(n, kWsdlNs, "service") && Attribute(n, "name") == std::string(serviceName);
    });
    for (const xmlNode *port = service ? service->children : nullptr; port; port = port->next) {
        if (!Is(port, kWsdlNs, "port"))
            continue;
        const xmlNode *address = FindChild(port, [](const xmlNode *n) { return Is(n, kWsdlSoapNs, "address"); });
        const std::optional<std::string> location = address ? Attribute(address, "location") : std::nullopt;
        if (!location || location->empty())
            continue;
        ServiceDescription found{*location, {}, {}};
        const std::string bindingName(LocalPart(Attribute(port, "binding").value_or("")));
        const xmlNode *binding = FindChild(root, [&](const xmlNode *n) {
            return Is(n, kWsdlNs, "binding") && Attribute(n, "name") == bindingName;
        });
        const xmlNode *operation = FindChild(binding, [](const xmlNode *n) {
            return Is(n, kWsdlNs, "operation") && Attribute(n, "name") == std::string(MethodName);
        });
        if (const xmlNode *soapOperation =
                FindChild(operation, [](const xmlNode *n) { return Is(n, kWsdlSoapNs, "operation"); }))
            found.soapAction = Attribute(soapOperation, "soapAction").value_or("");
        const xmlNode *input = FindChild(operation, [](const xmlNode *n) { return Is(n, kWsdlNs, "input"); });
        if (const xmlNode *body = FindChild(input, [](const xmlNode *n) { return Is(n, kWsdlSoapNs, "body"); }))
            found.methodNamespace = Attribute(body, "namespace").value_or("");
        if (found.methodNamespace.empty())
            found.methodNamespace = Attribute(root, "targetNamespace").value_or("");
        return found;
    }
    return std::nullopt;
}

std::string WriteCall(std::string_view methodNamespace, std::string_view argument)
{
    return Envelope("<m:Connect xmlns:m=\"" + Escape(methodNamespace) + "\"><" + std::string(kArgumentName) + ">" +
                    Escape(argument) + "</" + std::string(kArgumentName) + "></m:Connect>");
}

std::optional<std::string> ReadCall(std::string_view envelope)
{
    const DocPtr doc = Parse(envelope);
    const xmlNode *call = doc ? FirstElement(Body(doc.get())) : nullptr;
    if (!call || Name(call) != MethodName)
        return std::nullopt;
    const xmlNode *argument = FirstElement(call);
    if (!argument)
        return std::nullopt;
    return Content(argument);
}

std::string WriteResult(std::string_view methodNamespace, std::string_view result)
{
    return Envelope("<m:ConnectResponse xmlns:m=\"" + Escape(methodNamespace) + "\"><Result>" + Escape(result) +
                    "</Result></m:ConnectResponse>");
}

std::string WriteFault(std::string_view faultString)
{
    return Envelope("<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><faultstring>" + Escape(faultString) +
                    "</faultstring></SOAP-ENV:Fault>");
}

CallOutcome ReadResult(std::string_view envelope)
{
    CallOutcome outcome;
    const DocPtr doc = Parse(envelope);
    const xmlNode *answer = doc ? FirstElement(Body(doc.get())) : nullptr;
    if (!answer)
        return outcome;
    if (Is(answer, kEnvelopeNs, "Fault")) {
        const xmlNode *text = FindChild(answer, [](const xmlNode *n) { return Name(n) == "faultstring"; });
        outcome.fault = text ? Content(text) : std::string();
    } else if (Name(answer) == std::string(MethodName) + "Response") {
        if (const xmlNode *result = FirstElement(answer))
            outcome.result = Content(result);
    }
    return outcome;
}

} // namespace soap
