// A document as the XML library reads bytes it is told nothing about: its own detection of their
// encoding untouched, as the readers before ours left it. The baseline the encoding rows put our
// readers beside. And text written in an encoding by the library's own converter, for the encodings
// it reads through ICU, which the C library cannot write (SCSU, HZ-GB-2312, CESU-8).
#pragma once

#include <gtest/gtest.h>

#include <libxml/encoding.h>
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

// `utf8` in `encoding` as the library's converter for it writes it; empty (and a failure) where it
// cannot.
inline std::string LibraryEncoded(const std::string &utf8, const char *encoding)
{
    const std::unique_ptr<xmlCharEncodingHandler, decltype(&xmlCharEncCloseFunc)> handler(
        xmlFindCharEncodingHandler(encoding), &xmlCharEncCloseFunc);
    const std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)> in(xmlBufferCreate(), &xmlBufferFree);
    const std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)> out(xmlBufferCreate(), &xmlBufferFree);
    if (!handler || !in || !out || xmlBufferAdd(in.get(), BAD_CAST utf8.data(), static_cast<int>(utf8.size())) != 0) {
        ADD_FAILURE() << "no converter to " << encoding;
        return {};
    }
    if (xmlCharEncOutFunc(handler.get(), out.get(), in.get()) < 0 || xmlBufferLength(in.get()) != 0) {
        ADD_FAILURE() << "the text cannot be written in " << encoding;
        return {};
    }
    return std::string(reinterpret_cast<const char *>(xmlBufferContent(out.get())),
                       static_cast<size_t>(xmlBufferLength(out.get())));
}

} // namespace testsupport
