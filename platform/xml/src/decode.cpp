#include "decode_p.h"

#include "parse_p.h"

#include "xml/markup.h"
#include "xml/xml.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace xml::detail {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
// Bytes handed to the converter at a time: what they give is handed on before more are converted.
constexpr size_t kConvertPiece = 16 * 1024;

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

TextStream::TextStream(std::string_view bytes, const Encoding &encoding, size_t limit, bool measured)
    : m_bytes(bytes), m_next(encoding.from), m_limit(limit), m_measured(measured)
{
    if (!encoding.error.empty()) {
        m_refusal = encoding.error;
        return;
    }
    if (!encoding.converted)
        return;
    // The converter the parser itself would take: the declared encoding's, else the one its
    // byte-order mark or first bytes name.
    m_encodingName = encoding.declared.empty() ? xmlGetCharEncodingName(encoding.family) : encoding.declared;
    m_handler = encoding.declared.empty() ? xmlGetCharEncodingHandler(encoding.family)
                                          : xmlFindCharEncodingHandler(encoding.declared.c_str());
    if (!m_handler) {
        m_refusal = "the text is in " + m_encodingName + ", which cannot be read";
        return;
    }
    // The parser passes over a UTF-16 mark once it has converted it.
    m_markFirst = m_bytes.starts_with("\xFF\xFE") || m_bytes.starts_with("\xFE\xFF");
    m_in = xmlBufferCreateSize(kConvertPiece + 16);
    m_out = xmlBufferCreateSize(2 * kConvertPiece + 16);
    if (!m_in || !m_out)
        throw std::bad_alloc();
}

TextStream::~TextStream()
{
    if (m_handler)
        xmlCharEncCloseFunc(m_handler);
    if (m_in)
        xmlBufferFree(m_in);
    if (m_out)
        xmlBufferFree(m_out);
}

// Converts the next bytes into m_out; false at their end or on a fault (m_refusal then says why).
bool TextStream::Convert()
{
    xmlBufferEmpty(m_out);
    m_taken = 0;
    std::string fault;
    const LibraryErrorsKept kept(fault);
    while (xmlBufferLength(m_out) == 0) {
        if (static_cast<size_t>(xmlBufferLength(m_in)) < kConvertPiece && m_next < m_bytes.size()) {
            const size_t count = std::min(kConvertPiece, m_bytes.size() - m_next);
            if (xmlBufferAdd(m_in, reinterpret_cast<const xmlChar *>(m_bytes.data() + m_next),
                             static_cast<int>(count)) != 0)
                throw std::bad_alloc();
            m_next += count;
        }
        const int left = xmlBufferLength(m_in);
        if (left == 0)
            return false;
        const int result = xmlCharEncInFunc(m_handler, m_out, m_in);
        if (result == -2) {
            m_refusal = "byte " + std::to_string(m_next - static_cast<size_t>(xmlBufferLength(m_in)) + 1) +
                        " is not " + m_encodingName + " text";
            return false;
        }
        if (xmlBufferLength(m_out) == 0 && xmlBufferLength(m_in) == left) {
            // Bytes at the end that make no whole character: the parser passes over them.
            if (m_next == m_bytes.size())
                return false;
            // Else more bytes may make one; a piece of them that makes none is no text.
            if (result < 0 || static_cast<size_t>(left) >= kConvertPiece) {
                m_refusal = "the text cannot be read as " + m_encodingName;
                return false;
            }
        }
    }
    if (m_markFirst) {
        m_markFirst = false;
        if (std::string_view(reinterpret_cast<const char *>(xmlBufferContent(m_out)),
                             static_cast<size_t>(xmlBufferLength(m_out)))
                .starts_with(kUtf8Mark))
            m_taken = kUtf8Mark.size();
    }
    return true;
}

size_t TextStream::Read(char *buffer, size_t room)
{
    if (m_ended || !m_refusal.empty())
        return 0;
    std::string_view piece;
    if (!m_handler) {
        piece = m_bytes.substr(m_next, room);
        m_next += piece.size();
    } else {
        while (m_taken == static_cast<size_t>(xmlBufferLength(m_out))) {
            if (!Convert()) {
                m_ended = true;
                return 0;
            }
        }
        const auto *converted = reinterpret_cast<const char *>(xmlBufferContent(m_out));
        piece = std::string_view(converted + m_taken,
                                 std::min(room, static_cast<size_t>(xmlBufferLength(m_out)) - m_taken));
        m_taken += piece.size();
    }
    if (piece.empty()) {
        m_ended = true;
        return 0;
    }
    // Past a bound the parser is told the text ends: it stops there, short of an element's end.
    m_produced += piece.size();
    if (m_produced > m_limit) {
        m_refusal = TooLong(m_limit);
        return 0;
    }
    if (m_measured)
        m_meter.Count(piece);
    if (m_measured && m_meter.Total().mostAttributes > kMaxAttributes) {
        m_refusal = TooManyAttributes();
        return 0;
    }
    std::memcpy(buffer, piece.data(), piece.size());
    return piece.size();
}

int TextStream::ReadFor(void *stream, char *buffer, int length)
{
    return static_cast<int>(static_cast<TextStream *>(stream)->Read(buffer, static_cast<size_t>(std::max(length, 0))));
}

bool ConvertWhole(std::string_view bytes, const Encoding &encoding, size_t limit, std::string &text,
                  std::string &error)
{
    text.clear();
    TextStream stream(bytes, encoding, limit, false);
    // Room for what the bytes give as UTF-8 when each byte gives at most two; more as it comes.
    text.reserve(std::min(limit, 2 * (bytes.size() - std::min(bytes.size(), encoding.from))) + 1);
    char piece[64 * 1024];
    while (const size_t count = stream.Read(piece, sizeof piece))
        text.append(piece, count);
    error = stream.Refusal();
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
        if (encoding.converted && !detail::ConvertWhole(bytes, encoding, limit, converted, error))
            return false;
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
