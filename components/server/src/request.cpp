/*
 * Builds request elements through an XML document so attribute values are escaped, and formats
 * Currency values as decimal text. Add turns a value the XML library refuses into RequestXmlError;
 * the number overloads format their value and reuse the text overload.
 */
#include "request_p.h"

#include "xml/xml.h"

#include <cstdlib>
#include <stdexcept>

namespace kstSOAP::detail {

struct RequestElement::Data {
    xml::Document document;
    xml::Node element;
};

RequestElement::RequestElement(std::string_view name) : d(std::make_unique<Data>())
{
    d->element = d->document.CreateElement(name);
    d->document.SetDocumentElement(d->element);
}

RequestElement::~RequestElement() = default;

RequestElement &RequestElement::Add(std::string_view attribute, std::string_view value)
{
    try {
        d->element.SetAttribute(attribute, value);
    } catch (const std::invalid_argument &e) {
        // Text that XML cannot carry (control characters, broken UTF-8).
        throw com::Error(RequestXmlError, "", std::string("The request cannot hold the value of ") +
                                                  std::string(attribute) + ": " + e.what());
    }
    return *this;
}

RequestElement &RequestElement::Add(std::string_view attribute, int32_t value)
{
    return Add(attribute, std::to_string(value));
}

RequestElement &RequestElement::Add(std::string_view attribute, Currency value)
{
    return Add(attribute, CurrencyText(value));
}

// Only the element is serialised, not the document it sits in.
std::string RequestElement::Text() const { return d->element.Xml(); }

std::string CurrencyText(Currency value)
{
    const int64_t raw = value.Raw();
    // The magnitude as unsigned, so the most negative value has one too.
    const uint64_t magnitude = raw < 0 ? 0 - static_cast<uint64_t>(raw) : static_cast<uint64_t>(raw);
    std::string text = (raw < 0 ? "-" : "") + std::to_string(magnitude / Currency::kScale);
    uint64_t fraction = magnitude % Currency::kScale;
    if (fraction != 0) {
        // Adding kScale keeps leading zeros: with kScale 10000, a fraction of 1 gives "10001",
        // then "0001". The raw value -1 prints as "-0.0001", and 12345000 as "1234.5" once
        // trailing zeros go.
        std::string digits = std::to_string(fraction + Currency::kScale).substr(1); // four digits
        // fraction is non-zero, so a digit other than 0 stops the loop before digits empties.
        while (digits.back() == '0')
            digits.pop_back();
        text += "." + digits;
    }
    return text;
}

} // namespace kstSOAP::detail
