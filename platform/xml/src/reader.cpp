#include "xml/reader.h"

#include "decode_p.h"
#include "parse_p.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <deque>
#include <exception>
#include <optional>
#include <stdexcept>

namespace xml {

namespace {

// The text is UTF-8 once converted: the encoding its declaration names is not acted on.
constexpr int kScanOptions = XML_PARSE_NONET | XML_PARSE_IGNORE_ENC;
constexpr int kReaderOptions = XML_PARSE_NONET | XML_PARSE_COMPACT | XML_PARSE_NOBLANKS | XML_PARSE_IGNORE_ENC;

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

struct ScanState : detail::ParseState {
    const std::function<void(const ElementStart &)> *visit = nullptr;
    int depth = 0;
    std::exception_ptr thrown;
    std::string name;
    // The text node the tree would be building: its kind (0 for none) and its length so far.
    int textKind = 0;
    size_t textLength = 0;

    static ScanState &Of(void *context)
    {
        return static_cast<ScanState &>(*static_cast<detail::ParseState *>(static_cast<xmlParserCtxtPtr>(context)->_private));
    }

    // A tree joins text and character references that follow one another into one node (and
    // CDATA sections into one), and refuses a node past the library's bound on a text: the scan
    // refuses the same text, so a tree built later from what it took always builds.
    static void Text(void *context, int kind, int length)
    {
        ScanState &state = Of(context);
        if (state.textKind != kind) {
            state.textKind = kind;
            state.textLength = 0;
        }
        state.textLength += static_cast<size_t>(std::max(length, 0));
        if (state.textLength <= XML_MAX_TEXT_LENGTH)
            return;
        auto *parser = static_cast<xmlParserCtxtPtr>(context);
        if (state.error.empty())
            state.error = "line " + std::to_string(xmlSAX2GetLineNumber(parser)) + ", column " +
                          std::to_string(xmlSAX2GetColumnNumber(parser)) + ": a text is longer than " +
                          std::to_string(XML_MAX_TEXT_LENGTH) + " bytes, more than is taken";
        xmlStopParser(parser);
        parser->wellFormed = 0;
    }
    static void Characters(void *context, const xmlChar *, int length) { Text(context, XML_TEXT_NODE, length); }
    static void CData(void *context, const xmlChar *, int length) { Text(context, XML_CDATA_SECTION_NODE, length); }
    static void EndText(void *context) { Of(context).textKind = 0; }
    static void Comment(void *context, const xmlChar *) { EndText(context); }
    static void Instruction(void *context, const xmlChar *, const xmlChar *) { EndText(context); }

    static void StartElement(void *context, const xmlChar *localName, const xmlChar *prefix, const xmlChar *uri,
                             int, const xmlChar **, int attributeCount, int, const xmlChar **attributes)
    {
        ScanState &state = Of(context);
        EndText(context);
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

    static void EndElement(void *context, const xmlChar *, const xmlChar *, const xmlChar *)
    {
        EndText(context);
        --Of(context).depth;
    }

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
        // Character references and the five predefined entities are still in the value: resolved as
        // a full load does. No other entity can be declared: the document type declaration is refused.
        std::unique_ptr<xmlChar, TextFree> decoded(
            xmlStringLenDecodeEntities(static_cast<xmlParserCtxtPtr>(m_parser), attribute[3],
                                       static_cast<int>(value.size()), XML_SUBSTITUTE_REF, 0, 0, 0));
        return decoded ? std::string(View(decoded.get())) : std::string(value);
    }
    return std::nullopt;
}

bool ScanElements(std::string_view bytes, const std::function<void(const ElementStart &)> &visit, std::string &error)
{
    error.clear();
    try {
        detail::TextStream stream(bytes, detail::EncodingOf(bytes), kMaxTextBytes);
        return detail::Scan(stream, visit, error);
    } catch (const std::bad_alloc &) {
        error = detail::NoMemory();
        return false;
    }
}

bool detail::Scan(TextStream &stream, const std::function<void(const ElementStart &)> &visit, std::string &error)
{
    if (!stream.Refusal().empty()) {
        error = stream.Refusal();
        return false;
    }
    xmlInitParser();
    std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> context(xmlNewParserCtxt(), &xmlFreeParserCtxt);
    if (!context)
        throw std::bad_alloc();

    // Nothing builds a tree, and only element starts and ends reach us; a document type declaration
    // ends the scan where it stands, as it ends a full load.
    context->sax->startElementNs = &ScanState::StartElement;
    context->sax->endElementNs = &ScanState::EndElement;
    context->sax->startElement = nullptr;
    context->sax->endElement = nullptr;
    context->sax->characters = &ScanState::Characters;
    context->sax->ignorableWhitespace = nullptr;
    context->sax->cdataBlock = &ScanState::CData;
    context->sax->comment = &ScanState::Comment;
    context->sax->processingInstruction = &ScanState::Instruction;
    context->sax->reference = nullptr;
    context->sax->serror = &ScanState::Error;
    context->sax->internalSubset = &detail::RefuseDocumentType;

    ScanState state;
    state.visit = &visit;
    context->_private = static_cast<detail::ParseState *>(&state);
    detail::DocPtr doc(xmlCtxtReadIO(context.get(), &detail::TextStream::ReadFor, nullptr, &stream, nullptr,
                                     "UTF-8", kScanOptions));
    const bool wellFormed = context->wellFormed != 0;
    doc.reset();
    if (context->myDoc) {
        xmlFreeDoc(context->myDoc);
        context->myDoc = nullptr;
    }
    if (state.thrown)
        std::rethrow_exception(state.thrown);
    error = stream.Verdict(wellFormed, state.error);
    return error.empty();
}

// A push parser fed a piece of the text at a time builds the tree as a full load does; each child of
// the document element is taken out of it as soon as it is whole.
struct ChildElementReader::Private : detail::ParseState {
    std::optional<detail::TextStream> stream;
    std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> parser{nullptr, &xmlFreeParserCtxt};
    std::deque<detail::DocPtr> whole; // children read, not yet handed out
    bool ended = false;

    ~Private()
    {
        if (parser && parser->myDoc)
            xmlFreeDoc(parser->myDoc);
    }

    static Private &Of(void *context)
    {
        return static_cast<Private &>(*static_cast<detail::ParseState *>(static_cast<xmlParserCtxtPtr>(context)->_private));
    }

    static void EndElement(void *context, const xmlChar *localName, const xmlChar *prefix, const xmlChar *uri)
    {
        Private &self = Of(context);
        auto *parser = static_cast<xmlParserCtxtPtr>(context);
        xmlNodePtr ending = parser->node;
        xmlSAX2EndElementNs(context, localName, prefix, uri);
        // Still open: the document element alone.
        if (parser->nodeNr != 1 || !ending || ending->parent != parser->node)
            return;
        // A child stands alone in a document of its own, declaring the namespaces it uses; it and
        // what came before it (text, comments) leave the tree being built.
        detail::DocPtr doc(detail::NewEmptyDocument());
        xmlNodePtr copy = xmlDocCopyNode(ending, doc.get(), 1);
        if (!copy) {
            xmlStopParser(parser);
            parser->wellFormed = 0;
            return;
        }
        xmlDocSetRootElement(doc.get(), copy);
        self.whole.push_back(std::move(doc));
        while (xmlNodePtr done = parser->node->children) {
            xmlUnlinkNode(done);
            xmlFreeNode(done);
        }
    }

    static void Error(void *context, xmlErrorPtr error) { detail::KeepFirstError(Of(context).error, error); }

    // Hands the parser the next piece of the text, or the end.
    void Feed()
    {
        char piece[64 * 1024];
        size_t count = stream->Read(piece, sizeof piece);
        bool last = count == 0;
        // The library's pull parser reads a NUL as the end of the text, its push parser as a
        // character: the text ends there, for this reader as for every other.
        if (const void *nul = std::memchr(piece, 0, count)) {
            count = static_cast<size_t>(static_cast<const char *>(nul) - piece);
            last = true;
        }
        if (stream->Refusal().empty())
            xmlParseChunk(parser.get(), piece, static_cast<int>(count), last ? 1 : 0);
        if (!parser->wellFormed || last) {
            ended = true;
            // The tree's builder reports a text past its bound without marking the text malformed.
            error = stream->Verdict(parser->wellFormed != 0 && error.empty(), error);
            if (!error.empty() && parser->myDoc) {
                xmlFreeDoc(parser->myDoc);
                parser->myDoc = nullptr;
            }
        }
    }
};

ChildElementReader::ChildElementReader(std::string_view bytes) : d(std::make_unique<Private>())
{
    const detail::Encoding encoding = detail::EncodingOf(bytes);
    d->stream.emplace(bytes, encoding, kMaxTextBytes);
    if (!d->stream->Refusal().empty()) {
        d->error = d->stream->Refusal();
        d->ended = true;
        return;
    }
    xmlInitParser();
    d->parser.reset(xmlCreatePushParserCtxt(nullptr, nullptr, nullptr, 0, nullptr));
    if (!d->parser)
        throw std::bad_alloc();
    xmlParserCtxtPtr parser = d->parser.get();
    detail::TakeAsUtf8(parser);
    xmlCtxtUseOptions(parser, kReaderOptions);
    parser->_private = static_cast<detail::ParseState *>(d.get());
    parser->sax->endElementNs = &Private::EndElement;
    parser->sax->serror = &Private::Error;
    parser->sax->internalSubset = &detail::RefuseDocumentType;
}

ChildElementReader::~ChildElementReader() = default;

const std::string &ChildElementReader::ParseError() const { return d->error; }

bool ChildElementReader::Next(Document &child)
{
    while (d->whole.empty() && !d->ended)
        d->Feed();
    if (d->whole.empty())
        return false;
    child.Load(detail::ParseResult{std::move(d->whole.front()), {}});
    d->whole.pop_front();
    return true;
}

} // namespace xml
