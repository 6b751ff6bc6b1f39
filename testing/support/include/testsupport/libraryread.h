// A document as the XML library reads bytes it is told nothing about: its own detection of their
// encoding untouched, as the readers before ours left it. The baseline the encoding rows put our
// readers beside.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>
#include <string>

namespace testsupport {

using LibraryDocument = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;

// The document the library read from `bytes`; null where it did not take them as well-formed. Its
// converter's and parser's messages are kept off the error output.
inline LibraryDocument LibraryRead(const std::string &bytes)
{
    const xmlStructuredErrorFunc saved = xmlStructuredError;
    void *const savedContext = xmlStructuredErrorContext;
    xmlSetStructuredErrorFunc(nullptr, [](void *, xmlErrorPtr) {});
    struct Restore {
        xmlStructuredErrorFunc function;
        void *context;
        ~Restore() { xmlSetStructuredErrorFunc(context, function); }
    } restore{saved, savedContext};
    std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> context(xmlNewParserCtxt(), &xmlFreeParserCtxt);
    context->sax->serror = [](void *, xmlErrorPtr) {};
    LibraryDocument doc(xmlCtxtReadMemory(context.get(), bytes.data(), static_cast<int>(bytes.size()), nullptr,
                                          nullptr,
                                          XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE),
                        &xmlFreeDoc);
    if (!context->wellFormed)
        doc.reset();
    return doc;
}

} // namespace testsupport
