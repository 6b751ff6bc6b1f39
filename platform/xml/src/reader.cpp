#include "xml/reader.h"

#include "parse_p.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlreader.h>

#include <climits>
#include <exception>
#include <stdexcept>

namespace xml {

namespace {

constexpr int kScanOptions = XML_PARSE_NONET;
constexpr int kReaderOptions = XML_PARSE_NONET | XML_PARSE_COMPACT | XML_PARSE_NOBLANKS;

std::string_view View(const xmlChar *text, const xmlChar *end)
{
    return {reinterpret_cast<const char *>(text), static_cast<size_t>(end - text)};
}

std::string_view View(const xmlChar *text)
{
    return text ? std::string_view(reinterpret_cast<const char *>(text)) : std::string_view();
}

struct TextFree {
    void operator()(xmlChar *text) const { xmlFree(text); }
};

std::string QualifiedName(const xmlChar *prefix, const xmlChar *localName)
{
    std::string name;
    if (prefix) {
        name = View(prefix);
        name += ':';
    }
    name += View(localName);
    return name;
}

} // namespace

struct ScanState {
    const std::function<void(const ElementStart &)> *visit = nullptr;
    int depth = 0;
    std::string error;
    std::exception_ptr thrown;
    std::string name;

    static ScanState &Of(void *context)
    {
        return *static_cast<ScanState *>(static_cast<xmlParserCtxtPtr>(context)->_private);
    }

    static void StartElement(void *context, const xmlChar *localName, const xmlChar *prefix, const xmlChar *uri,
                             int, const xmlChar **, int attributeCount, int, const xmlChar **attributes)
    {
        ScanState &state = Of(context);
        ++state.depth;
        if (state.thrown)
            return;
        ElementStart start;
        start.m_depth = state.depth;
        if (prefix) {
            state.name = QualifiedName(prefix, localName);
            start.m_name = state.name;
        } else {
            start.m_name = View(localName);
        }
        start.m_namespaceUri = View(uri);
        start.m_parser = context;
        start.m_attributes = attributes;
        start.m_attributeCount = attributeCount;
        try {
            (*state.visit)(start);
        } catch (...) {
            state.thrown = std::current_exception();
            xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
        }
    }

    static void EndElement(void *context, const xmlChar *, const xmlChar *, const xmlChar *) { --Of(context).depth; }

    static void Error(void *context, xmlErrorPtr error) { detail::KeepFirstError(Of(context).error, error); }
};

std::optional<std::string> ElementStart::GetAttribute(std::string_view name) const
{
    // Five entries per attribute: local name, prefix, namespace, value start, value end.
    const auto *table = static_cast<const xmlChar *const *>(m_attributes);
    for (int i = 0; i < m_attributeCount; ++i) {
        const xmlChar *const *attribute = table + 5 * i;
        const bool matches = attribute[1] ? QualifiedName(attribute[1], attribute[0]) == name
                                          : View(attribute[0]) == name;
        if (!matches)
            continue;
        const std::string_view value = View(attribute[3], attribute[4]);
        if (value.find('&') == std::string_view::npos)
            return std::string(value);
        // Character and entity references are still in the value: resolved as a full load does.
        std::unique_ptr<xmlChar, TextFree> decoded(
            xmlStringLenDecodeEntities(static_cast<xmlParserCtxtPtr>(m_parser), attribute[3],
                                       static_cast<int>(value.size()), XML_SUBSTITUTE_REF, 0, 0, 0));
        return decoded ? std::string(View(decoded.get())) : std::string(value);
    }
    return std::nullopt;
}

bool ScanElements(std::string_view text, const std::function<void(const ElementStart &)> &visit, std::string &error)
{
    error.clear();
    if (text.size() > static_cast<size_t>(INT_MAX)) {
        error = "the text is too large to load";
        return false;
    }
    if (text.empty()) {
        error = detail::ParseText(text).error;
        return false;
    }
    xmlInitParser();
    detail::TextSource source{text};
    std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> context(
        xmlCreateIOParserCtxt(nullptr, nullptr, &detail::TextSource::Read, nullptr, &source, XML_CHAR_ENCODING_NONE),
        &xmlFreeParserCtxt);
    if (!context)
        throw std::bad_alloc();
    if (xmlCharEncodingHandlerPtr utf8 = xmlFindCharEncodingHandler("UTF-8"))
        xmlSwitchToEncoding(context.get(), utf8);
    xmlCtxtUseOptions(context.get(), kScanOptions);

    // The standard handlers keep declarations and entities working as in a full load; nothing
    // builds a tree, and only element starts and ends reach us.
    xmlSAXVersion(context->sax, 2);
    context->sax->startElementNs = &ScanState::StartElement;
    context->sax->endElementNs = &ScanState::EndElement;
    context->sax->startElement = nullptr;
    context->sax->endElement = nullptr;
    context->sax->characters = nullptr;
    context->sax->ignorableWhitespace = nullptr;
    context->sax->cdataBlock = nullptr;
    context->sax->comment = nullptr;
    context->sax->processingInstruction = nullptr;
    context->sax->reference = nullptr;
    context->sax->serror = &ScanState::Error;

    ScanState state;
    state.visit = &visit;
    context->_private = &state;
    xmlParseDocument(context.get());
    const bool wellFormed = context->wellFormed != 0;
    if (context->myDoc) {
        xmlFreeDoc(context->myDoc);
        context->myDoc = nullptr;
    }
    if (state.thrown)
        std::rethrow_exception(state.thrown);
    if (!wellFormed) {
        error = state.error.empty() ? "the text is not well-formed XML" : state.error;
        return false;
    }
    return true;
}

struct ChildElementReader::Private {
    enum class Place { Start, AtChild, Done };

    std::unique_ptr<xmlTextReader, decltype(&xmlFreeTextReader)> reader{nullptr, &xmlFreeTextReader};
    Place place = Place::Start;
    std::string error;

    static void Error(void *self, xmlErrorPtr error) { detail::KeepFirstError(static_cast<Private *>(self)->error, error); }

    bool Fail()
    {
        place = Place::Done;
        if (error.empty())
            error = "the text is not well-formed XML";
        return false;
    }

    // Past the document element: what follows must still be well-formed.
    void Finish()
    {
        place = Place::Done;
        int result = 1;
        while (result == 1)
            result = xmlTextReaderRead(reader.get());
        if (result != 0)
            Fail();
    }
};

ChildElementReader::ChildElementReader(std::string_view text) : d(std::make_unique<Private>())
{
    if (text.size() > static_cast<size_t>(INT_MAX)) {
        d->error = "the text is too large to load";
        d->place = Private::Place::Done;
        return;
    }
    xmlInitParser();
    d->reader.reset(xmlReaderForMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8", kReaderOptions));
    if (!d->reader)
        throw std::bad_alloc();
    xmlTextReaderSetStructuredErrorHandler(d->reader.get(), &Private::Error, d.get());
}

ChildElementReader::~ChildElementReader() = default;

const std::string &ChildElementReader::ParseError() const { return d->error; }

bool ChildElementReader::Next(Document &child)
{
    xmlTextReaderPtr reader = d->reader.get();
    int result = 1;
    switch (d->place) {
    case Private::Place::Done:
        return false;
    case Private::Place::Start:
        // To the document element, then into it.
        while ((result = xmlTextReaderRead(reader)) == 1 && xmlTextReaderNodeType(reader) != XML_READER_TYPE_ELEMENT) {
        }
        if (result != 1)
            return d->Fail();
        if (xmlTextReaderIsEmptyElement(reader)) {
            d->Finish();
            return false;
        }
        result = xmlTextReaderRead(reader);
        break;
    case Private::Place::AtChild:
        result = xmlTextReaderNext(reader);
        break;
    }
    for (;;) {
        if (result != 1)
            return d->Fail(); // the text ended inside the document element
        const int type = xmlTextReaderNodeType(reader);
        if (xmlTextReaderDepth(reader) == 0 && type == XML_READER_TYPE_END_ELEMENT) {
            d->Finish();
            return false;
        }
        if (type == XML_READER_TYPE_ELEMENT) {
            xmlNodePtr node = xmlTextReaderExpand(reader);
            if (!node)
                return d->Fail();
            detail::DocPtr doc(detail::NewEmptyDocument());
            xmlNodePtr copy = xmlDocCopyNode(node, doc.get(), 1);
            if (!copy)
                throw std::bad_alloc();
            xmlDocSetRootElement(doc.get(), copy);
            d->place = Private::Place::AtChild;
            child.Load(detail::ParseResult{std::move(doc), {}});
            return true;
        }
        result = xmlTextReaderNext(reader);
    }
}

} // namespace xml
