/*
 * Writes and reads the SOAP 1.1 texts of the Connect service. Each writer builds its markup as a
 * string, escaping every value with Escape, and wraps calls, results and faults in Envelope. Each
 * reader first runs Parse, which bounds the text's size and tag count before building the tree. It
 * then walks direct children with FindChild and Is, matching elements by namespace URI and local
 * name so that prefixes never matter. ReadServiceDescription follows service, port, binding and
 * operation in turn, and the names WriteServiceDescription gives those elements are the ones it
 * looks up.
 */
#include "soap/envelope.h"

#include "xml/markup.h"
#include "xml/xml.h"

namespace soap {

namespace {

constexpr std::string_view kEnvelopeNs = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr std::string_view kWsdlNs = "http://schemas.xmlsoap.org/wsdl/";
constexpr std::string_view kWsdlSoapNs = "http://schemas.xmlsoap.org/wsdl/soap/";
constexpr std::string_view kArgumentName = "strRequest";

// Far above what an envelope or a description holds: the argument and the result travel as
// escaped text, not as elements.
constexpr size_t kMaxTags = 4096;

// The XML layer's load: the bytes read in the encoding their byte-order mark or declaration names,
// a document type declaration (which SOAP forbids) refused where the parser meets it, and the
// parser's own bounds hold: the result's text is at most 10,000,000 bytes, far above the largest
// reply the service sends. The text is refused past MaxAnswer as it is read, and its tags are
// counted in it before it is parsed; the bound on an element's attributes is the layer's.
std::optional<xml::Document> Parse(std::string_view bytes, std::string *refusal = nullptr)
{
    // Returns nullopt, which converts to an empty optional Document; the reason is stored only
    // when the caller passed somewhere to put it.
    const auto refuse = [&](std::string why) {
        if (refusal)
            *refusal = std::move(why);
        return std::nullopt;
    };
    std::string text;
    std::string error;
    if (!xml::DocumentText(bytes, text, error, MaxAnswer))
        return refuse(error);
    // Counting first keeps a text of many small elements from being built into a tree at all.
    if (xml::CountMarkup(text).tags > kMaxTags)
        return refuse("the text has more elements than an envelope holds");
    xml::Document doc;
    if (!doc.LoadXml(text))
        return refuse(doc.ParseError());
    return doc;
}

bool Is(const xml::Node &node, std::string_view ns, std::string_view name)
{
    // A null node fails here instead of being read, which lets callers chain lookups that found
    // nothing.
    return node && node.Type() == xml::NodeType::Element && node.BaseName() == name && node.NamespaceURI() == ns;
}

template <class Pred>
xml::Node FindChild(const xml::Node &parent, Pred pred)
{
    // Only direct children are searched, text and comment nodes are skipped, and the first match
    // wins; a null parent yields a null node.
    for (xml::Node n = parent ? parent.FirstChild() : xml::Node(); n; n = n.NextSibling()) {
        if (n.Type() == xml::NodeType::Element && pred(n))
            return n;
    }
    return {};
}

xml::Node FirstElement(const xml::Node &parent)
{
    return FindChild(parent, [](const xml::Node &) { return true; });
}

// An attribute without a namespace, as SOAP and WSDL name theirs.
std::optional<std::string> Attribute(const xml::Node &node, const char *name)
{
    return node ? node.GetAttribute(name) : std::nullopt;
}

// Escapes for text and attribute values alike; carriage returns and tabs survive attribute
// normalisation as character references.
std::string Escape(std::string_view text)
{
    std::string out;
    // An eighth more room is a guess; longer output just grows the string.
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
    // Splits at the first colon: "a:b:c" gives "b:c", and a name without a colon is returned
    // whole.
    const auto colon = qname.find(':');
    return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

xml::Node Body(const xml::Document &doc)
{
    const xml::Node root = doc.DocumentElement();
    // A root that is not the SOAP Envelope, or one without a Body child, gives a null node, which
    // readers treat as no answer.
    if (!Is(root, kEnvelopeNs, "Envelope"))
        return {};
    return FindChild(root, [](const xml::Node &n) { return Is(n, kEnvelopeNs, "Body"); });
}

std::string Envelope(std::string_view body)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"";
    text += kEnvelopeNs;
    text += "\"><SOAP-ENV:Body>";
    // The body is inserted as given, so callers must already have escaped its values.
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
    // The same literal soap:body, carrying the method namespace, serves both input and output.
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
    // The port's binding names name + "SoapBinding" with the tns prefix; ReadServiceDescription
    // drops the prefix and finds the binding by that name, so the two must stay equal.
    text += "<service name=\"" + name + "\"><port name=\"" + name + "SoapPort\" binding=\"tns:" + name +
            "SoapBinding\"><soap:address location=\"" + Escape(endpoint) + "\"/></port></service>\n";
    text += "</definitions>\n";
    return text;
}

std::optional<ServiceDescription> ReadServiceDescription(std::string_view wsdl, std::string_view serviceName)
{
    const std::optional<xml::Document> doc = Parse(wsdl);
    const xml::Node root = doc ? doc->DocumentElement() : xml::Node();
    if (!Is(root, kWsdlNs, "definitions"))
        return std::nullopt;
    // Takes the first service element whose name equals serviceName exactly; one without a name
    // attribute never matches.
    const xml::Node service = FindChild(root, [&](const xml::Node &n) {
        return Is(n, kWsdlNs, "service") && Attribute(n, "name") == std::string(serviceName);
    });
    // Ports are tried in document order and the first one with a non-empty soap:address location
    // is used; the rest are ignored.
    for (xml::Node port = service ? service.FirstChild() : xml::Node(); port; port = port.NextSibling()) {
        if (!Is(port, kWsdlNs, "port"))
            continue;
        const xml::Node address = FindChild(port, [](const xml::Node &n) { return Is(n, kWsdlSoapNs, "address"); });
        const std::optional<std::string> location = Attribute(address, "location");
        if (!location || location->empty())
            continue;
        ServiceDescription found{*location, {}, {}};
        const std::string bindingName(LocalPart(Attribute(port, "binding").value_or("")));
        const xml::Node binding = FindChild(root, [&](const xml::Node &n) {
            return Is(n, kWsdlNs, "binding") && Attribute(n, "name") == bindingName;
        });
        // A binding or operation that is not found leaves a null node, and FindChild on it finds
        // nothing. The soapAction then stays empty and the namespace falls back to
        // targetNamespace.
        const xml::Node operation = FindChild(binding, [](const xml::Node &n) {
            return Is(n, kWsdlNs, "operation") && Attribute(n, "name") == std::string(MethodName);
        });
        if (const xml::Node soapOperation =
                FindChild(operation, [](const xml::Node &n) { return Is(n, kWsdlSoapNs, "operation"); }))
            found.soapAction = Attribute(soapOperation, "soapAction").value_or("");
        const xml::Node input = FindChild(operation, [](const xml::Node &n) { return Is(n, kWsdlNs, "input"); });
        if (const xml::Node body = FindChild(input, [](const xml::Node &n) { return Is(n, kWsdlSoapNs, "body"); }))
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
    const std::optional<xml::Document> doc = Parse(envelope);
    const xml::Node call = doc ? FirstElement(Body(*doc)) : xml::Node();
    // Only the local name is checked, not the namespace, and the argument is the first child
    // element whatever its name.
    if (!call || call.BaseName() != MethodName)
        return std::nullopt;
    const xml::Node argument = FirstElement(call);
    if (!argument)
        return std::nullopt;
    return argument.Text();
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
    const std::optional<xml::Document> doc = Parse(envelope, &outcome.refusal);
    const xml::Node answer = doc ? FirstElement(Body(*doc)) : xml::Node();
    // An unreadable text leaves Parse's refusal set; a readable one without Envelope and Body
    // leaves the refusal empty and both fields unset.
    if (!answer)
        return outcome;
    if (Is(answer, kEnvelopeNs, "Fault")) {
        // faultstring is matched by local name alone; a fault without one still counts, with an
        // empty string.
        const xml::Node text = FindChild(answer, [](const xml::Node &n) { return n.BaseName() == "faultstring"; });
        outcome.fault = text ? text.Text() : std::string();
    } else if (answer.BaseName() == std::string(MethodName) + "Response") {
        if (const xml::Node result = FirstElement(answer))
            outcome.result = result.Text();
    }
    return outcome;
}

} // namespace soap
