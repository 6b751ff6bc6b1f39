#include "decode_p.h"

#include "parse_p.h"

#include "xml/markup.h"
#include "xml/xml.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <memory>
#include <new>

namespace xml::detail {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

bool IsDeclaration(std::string_view text)
{
    return text.size() > 5 && text.starts_with("<?xml") &&
           (text[5] == ' ' || text[5] == '\t' || text[5] == '\r' || text[5] == '\n');
}

bool NamesUtf(const xmlChar *name)
{
    for (const char *utf : {"UTF-8", "UTF8", "UTF-16", "UTF16"}) {
        if (xmlStrcasecmp(name, BAD_CAST utf) == 0)
            return true;
    }
    return false;
}

// What the parser settled on once it had read the byte-order mark and the declaration: the
// encoding the declaration names, or the error that stopped it there.
struct Detection : ParseState {
    bool reached = false;
    bool wellFormed = false;
    std::string declared;
};

Detection &DetectionOf(void *context)
{
    return static_cast<Detection &>(*static_cast<ParseState *>(static_cast<xmlParserCtxtPtr>(context)->_private));
}

void AtDocumentStart(void *context)
{
    auto *parser = static_cast<xmlParserCtxtPtr>(context);
    Detection &found = DetectionOf(context);
    found.reached = true;
    found.wellFormed = parser->wellFormed != 0;
    // A declared encoding the parser switches to stands in its input; one it reads as UTF-8 or
    // UTF-16, in the context (where later versions keep every declared one).
    const xmlChar *declared = parser->input && parser->input->encoding ? parser->input->encoding : parser->encoding;
    if (declared && !NamesUtf(declared))
        found.declared = reinterpret_cast<const char *>(declared);
    xmlStopParser(parser);
}

void AtElementStart(void *context, const xmlChar *, const xmlChar *, const xmlChar *, int, const xmlChar **, int,
                    int, const xmlChar **)
{
    auto *parser = static_cast<xmlParserCtxtPtr>(context);
    Detection &found = DetectionOf(context);
    found.reached = true;
    found.wellFormed = parser->wellFormed != 0;
    xmlStopParser(parser);
}

void KeepError(void *context, xmlErrorPtr error) { KeepFirstError(DetectionOf(context).error, error); }

// While it lives, what the library reports outside a parser on this thread (a converter's fault, an
// input's) is kept as the first error, not written to the error output.
class LibraryErrorsKept {
public:
    explicit LibraryErrorsKept(std::string &first)
        : m_first(first), m_function(xmlStructuredError), m_context(xmlStructuredErrorContext)
    {
        xmlSetStructuredErrorFunc(this, &Keep);
    }
    ~LibraryErrorsKept() { xmlSetStructuredErrorFunc(m_context, m_function); }
    LibraryErrorsKept(const LibraryErrorsKept &) = delete;
    LibraryErrorsKept &operator=(const LibraryErrorsKept &) = delete;

private:
    static void Keep(void *self, xmlErrorPtr error) { KeepFirstError(static_cast<LibraryErrorsKept *>(self)->m_first, error); }

    std::string &m_first;
    xmlStructuredErrorFunc m_function;
    void *m_context;
};

// The parser reads the text up to the start of the document (its mark and declaration), or of its
// document element, and no further. `converted`: the text is UTF-8 as it is, whatever it declares.
Detection ReadStart(std::string_view bytes, bool toElement, bool converted)
{
    xmlInitParser();
    TextSource source{bytes};
    std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> context(xmlNewParserCtxt(), &xmlFreeParserCtxt);
    if (!context)
        throw std::bad_alloc();
    Detection found;
    context->_private = static_cast<ParseState *>(&found);
    // Up to the element the tree is built as usual (a comment or instruction before it), then freed.
    if (toElement)
        context->sax->startElementNs = &AtElementStart;
    else
        context->sax->startDocument = &AtDocumentStart;
    context->sax->serror = &KeepError;
    context->sax->internalSubset = &RefuseDocumentType;
    {
        const LibraryErrorsKept kept(found.error);
        DocPtr doc(xmlCtxtReadIO(context.get(), &TextSource::Read, nullptr, &source, nullptr,
                                 converted ? "UTF-8" : nullptr,
                                 XML_PARSE_NONET | (converted ? XML_PARSE_IGNORE_ENC : 0)));
    }
    if (context->myDoc) {
        xmlFreeDoc(context->myDoc);
        context->myDoc = nullptr;
    }
    if ((!found.reached || !found.wellFormed) && found.error.empty())
        found.error = "the text is not well-formed XML";
    if (found.reached && found.wellFormed)
        found.error.clear();
    return found;
}

} // namespace

std::string TooLong(size_t limit)
{
    return "the text is longer than " + std::to_string(limit) + " bytes (read as UTF-8), more than is taken";
}

std::string NoMemory()
{
    return "there is not enough memory to read the document";
}

std::optional<size_t> Utf8Start(std::string_view head)
{
    const bool marked = head.starts_with(kUtf8Mark);
    const xmlCharEncoding family = xmlDetectCharEncoding(reinterpret_cast<const unsigned char *>(head.data()),
                                                         static_cast<int>(std::min<size_t>(head.size(), 4)));
    // Without a declaration, bytes that start as ASCII does are UTF-8.
    if ((family == XML_CHAR_ENCODING_NONE || family == XML_CHAR_ENCODING_UTF8) &&
        !IsDeclaration(head.substr(marked ? kUtf8Mark.size() : 0)))
        return marked ? kUtf8Mark.size() : 0;
    return std::nullopt;
}

Encoding EncodingOf(std::string_view bytes)
{
    Encoding encoding;
    // Most text is UTF-8 without a declaration: the parser reads it as it stands, past its mark.
    if (const std::optional<size_t> start = Utf8Start(bytes.substr(0, kUtf8HeadBytes))) {
        encoding.from = *start;
        return encoding;
    }
    Detection found = ReadStart(bytes, false, false);
    if (!found.error.empty()) {
        encoding.error = std::move(found.error);
        return encoding;
    }
    encoding.family = xmlDetectCharEncoding(reinterpret_cast<const unsigned char *>(bytes.data()),
                                            static_cast<int>(std::min<size_t>(bytes.size(), 4)));
    const bool utf8 = encoding.family == XML_CHAR_ENCODING_NONE || encoding.family == XML_CHAR_ENCODING_UTF8;
    // The parser passes over a UTF-8 mark, before it switches to the declared encoding if any.
    if (utf8 && bytes.starts_with(kUtf8Mark))
        encoding.from = kUtf8Mark.size();
    if (found.declared.empty() && utf8)
        return encoding;
    encoding.converted = true;
    encoding.declared = std::move(found.declared);
    return encoding;
}

std::string TooManyAttributes()
{
    return "an element has more than " + std::to_string(kMaxAttributes) +
           " attributes (namespace declarations included), more than is taken";
}

bool ConvertWhole(std::string_view bytes, const Encoding &encoding, size_t limit, std::string &text,
                  std::string &error, bool &cut)
{
    text.clear();
    TextStream stream(bytes, encoding, limit, false, &text);
    stream.Rest();
    error = stream.Refusal();
    cut = stream.Cut();
    return error.empty();
}

size_t DocumentStart(std::string_view text, bool converted)
{
    size_t start = text.starts_with(kUtf8Mark) ? kUtf8Mark.size() : 0;
    // The parser found the declaration well-formed, so it ends at the first "?>".
    if (converted && IsDeclaration(text.substr(start))) {
        const size_t end = text.find("?>", start);
        if (end != std::string_view::npos)
            start = end + 2;
    }
    return start;
}

std::string PrologError(std::string_view text, bool converted)
{
    return ReadStart(text, true, converted).error;
}

namespace {

const auto kVisitNothing = [](const ElementStart &) {};

// CheckedText of bytes whose text is converted.
std::optional<std::string> CheckedConvertedText(std::string_view bytes, const Encoding &encoding, size_t limit,
                                                std::string &error, bool *malformed)
{
    // The text the scan reads is kept as it goes, and what it left unread (after a NUL, which ends
    // the parser's reading) after it: one conversion.
    std::string text;
    TextStream stream(bytes, encoding, limit, true, &text);
    if (Scan(stream, kVisitNothing, error))
        stream.Rest();
    if (error.empty())
        error = stream.Refusal();
    if (!error.empty()) {
        if (malformed)
            *malformed = stream.Refusal().empty() && !stream.CutReached();
        return std::nullopt;
    }
    text.erase(0, DocumentStart(text, true));
    return text;
}

} // namespace

std::optional<std::string> CheckedText(std::string bytes, size_t limit, std::string &error, bool *malformed)
{
    const Encoding encoding = EncodingOf(bytes);
    if (encoding.converted)
        return CheckedConvertedText(bytes, encoding, limit, error, malformed);
    TextStream stream(bytes, encoding, limit);
    if (!Scan(stream, kVisitNothing, error))
        return std::nullopt;
    bytes.erase(0, encoding.from);
    return bytes;
}

void TakeAsUtf8(xmlParserCtxtPtr parser)
{
    if (xmlCharEncodingHandlerPtr utf8 = xmlFindCharEncodingHandler("UTF-8"))
        xmlSwitchToEncoding(parser, utf8);
}

} // namespace xml::detail

namespace xml {

bool DocumentText(std::string_view bytes, std::string &text, std::string &error, size_t limit, bool *malformed)
{
    error.clear();
    if (malformed)
        *malformed = false;
    try {
        const detail::Encoding encoding = detail::EncodingOf(bytes);
        if (!encoding.error.empty()) {
            error = encoding.error;
            return false;
        }
        std::string converted;
        bool cut = false;
        if (encoding.converted && !detail::ConvertWhole(bytes, encoding, limit, converted, error, cut))
            return false;
        // A byte that is no text ends the text: the parser's reading of all of it tells whether the
        // document ended before it.
        if (cut) {
            std::optional<std::string> checked = detail::CheckedConvertedText(bytes, encoding, limit, error, malformed);
            if (checked)
                text = std::move(*checked);
            return checked.has_value();
        }
        const std::string_view whole = encoding.converted ? std::string_view(converted) : bytes;
        if (!encoding.converted && whole.size() > limit) {
            error = detail::TooLong(limit);
            return false;
        }
        error = detail::PrologError(whole, encoding.converted);
        if (!error.empty()) {
            if (malformed)
                *malformed = true;
            return false;
        }
        const size_t start = detail::DocumentStart(whole, encoding.converted);
        if (encoding.converted) {
            converted.erase(0, start);
            text = std::move(converted);
        } else {
            text.assign(whole.substr(start));
        }
        return true;
    } catch (const std::bad_alloc &) {
        error = detail::NoMemory();
        return false;
    }
}

bool ReadsAsItStands(std::string_view bytes)
{
    const detail::Encoding encoding = detail::EncodingOf(bytes);
    return encoding.error.empty() && !encoding.converted && !bytes.starts_with("\xEF\xBB\xBF");
}

} // namespace xml
