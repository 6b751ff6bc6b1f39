#include "decode_p.h"

#include "parse_p.h"

#include "xml/xml.h"

#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cerrno>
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

// What the XML library's parser settled on once it had read the byte-order mark and the declaration:
// the encoding it converts the rest from (empty: UTF-8, which it reads unconverted), or the error
// that stopped it there.
struct Detection : ParseState {
    bool reached = false;
    bool wellFormed = false;
    std::string encoding;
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
    if (parser->input && parser->input->buf && parser->input->buf->encoder && parser->input->buf->encoder->name)
        found.encoding = parser->input->buf->encoder->name;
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

// The parser reads up to the start of the document (the declaration included) and no further.
Detection Detect(std::string_view bytes)
{
    xmlInitParser();
    TextSource source{bytes};
    std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> context(
        xmlCreateIOParserCtxt(nullptr, nullptr, &TextSource::Read, nullptr, &source, XML_CHAR_ENCODING_NONE),
        &xmlFreeParserCtxt);
    if (!context)
        throw std::bad_alloc();
    xmlCtxtUseOptions(context.get(), XML_PARSE_NONET);
    Detection found;
    context->_private = static_cast<ParseState *>(&found);
    context->sax->startDocument = &AtDocumentStart;
    context->sax->serror = &KeepError;
    context->sax->internalSubset = &RefuseDocumentType;
    {
        const LibraryErrorsKept kept(found.error);
        xmlParseDocument(context.get());
    }
    if (context->myDoc) {
        xmlFreeDoc(context->myDoc);
        context->myDoc = nullptr;
    }
    if ((!found.reached || !found.wellFormed) && found.error.empty())
        found.error = "the text is not well-formed XML";
    if (found.reached && found.wellFormed)
        found.error.clear();
    if (xmlStrcasecmp(BAD_CAST found.encoding.c_str(), BAD_CAST "UTF-8") == 0)
        found.encoding.clear();
    return found;
}

// One step of the handler's conversion, as the XML library runs it, but silent: a fault is told by
// the result (-2), not written to the error output. `in` and `out` give the lengths available and
// get the lengths used.
int Step(xmlCharEncodingHandlerPtr handler, const char *in, int &inLength, char *out, int &outLength)
{
    if (handler->input) {
        const int result = handler->input(reinterpret_cast<unsigned char *>(out), &outLength,
                                          reinterpret_cast<const unsigned char *>(in), &inLength);
        if (result < 0 && result != -2) // no room: what was done is counted, the rest comes next step
            return 0;
        return result < 0 ? -2 : 0;
    }
#ifdef LIBXML_ICONV_ENABLED
    if (handler->iconv_in) {
        char *from = const_cast<char *>(in);
        size_t fromLeft = static_cast<size_t>(inLength);
        char *to = out;
        size_t toLeft = static_cast<size_t>(outLength);
        const size_t result = ::iconv(handler->iconv_in, &from, &fromLeft, &to, &toLeft);
        const int error = errno;
        inLength -= static_cast<int>(fromLeft);
        outLength -= static_cast<int>(toLeft);
        return result == static_cast<size_t>(-1) && error == EILSEQ ? -2 : 0;
    }
#endif
    // Any other converter (the ICU's) through the library's own call.
    struct BufferFree {
        void operator()(xmlBufferPtr buffer) const { xmlBufferFree(buffer); }
    };
    std::unique_ptr<xmlBuffer, BufferFree> from(xmlBufferCreateSize(static_cast<size_t>(inLength) + 1));
    std::unique_ptr<xmlBuffer, BufferFree> to(xmlBufferCreateSize(static_cast<size_t>(outLength) + 1));
    if (!from || !to || xmlBufferAdd(from.get(), reinterpret_cast<const xmlChar *>(in), inLength) != 0)
        throw std::bad_alloc();
    std::string fault;
    const LibraryErrorsKept kept(fault);
    const int result = xmlCharEncInFunc(handler, to.get(), from.get());
    const int written = std::min(static_cast<int>(xmlBufferLength(to.get())), outLength);
    std::copy_n(reinterpret_cast<const char *>(xmlBufferContent(to.get())), written, out);
    inLength -= static_cast<int>(xmlBufferLength(from.get()));
    outLength = written;
    return result == -2 ? -2 : 0;
}

bool Convert(std::string_view in, const std::string &encoding, std::string &out, std::string &error)
{
    xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(encoding.c_str());
    if (!handler) {
        error = "the text is in " + encoding + ", which cannot be read";
        return false;
    }
    const std::unique_ptr<xmlCharEncodingHandler, decltype(&xmlCharEncCloseFunc)> closing(handler,
                                                                                          &xmlCharEncCloseFunc);
    constexpr size_t kPiece = 64 * 1024;
    // A byte gives at most four bytes of UTF-8 (an EBCDIC or legacy letter three, a UTF-16 pair four).
    std::string piece(4 * kPiece + 16, '\0');
    out.clear();
    out.reserve(in.size() + in.size() / 4);
    size_t done = 0;
    while (done < in.size()) {
        int inLength = static_cast<int>(std::min(kPiece, in.size() - done));
        int outLength = static_cast<int>(piece.size());
        const int result = Step(handler, in.data() + done, inLength, piece.data(), outLength);
        out.append(piece.data(), static_cast<size_t>(outLength));
        done += static_cast<size_t>(inLength);
        if (result == -2) {
            error = "byte " + std::to_string(done + 1) + " is not " + encoding + " text";
            return false;
        }
        // Bytes at the end that make no whole character: the library passes over them.
        if (inLength == 0 && outLength == 0)
            break;
    }
    return true;
}

} // namespace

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

DecodedText Decode(std::string_view bytes)
{
    DecodedText result;
    result.bytes = bytes;
    // Most text is UTF-8 without a declaration: the parser reads it as it stands.
    if (const std::optional<size_t> start = Utf8Start(bytes.substr(0, kUtf8HeadBytes))) {
        result.skipped = *start;
        return result;
    }
    const bool marked = bytes.starts_with(kUtf8Mark);
    const std::string_view afterMark = bytes.substr(marked ? kUtf8Mark.size() : 0);
    const Detection found = Detect(bytes);
    if (!found.error.empty()) {
        result.error = found.error;
        return result;
    }
    if (found.encoding.empty()) {
        result.skipped = marked ? kUtf8Mark.size() : 0;
        return result;
    }
    // The parser passes over a UTF-8 mark before it reads the declaration, and over a UTF-16 mark
    // once it has converted it.
    if (!Convert(afterMark, found.encoding, result.decoded, result.error))
        return result;
    const bool utf16Mark = bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
    if (utf16Mark && std::string_view(result.decoded).starts_with(kUtf8Mark))
        result.decoded.erase(0, kUtf8Mark.size());
    // The parser found the declaration well-formed, so it ends at the first "?>".
    if (IsDeclaration(result.decoded)) {
        const size_t end = result.decoded.find("?>");
        if (end != std::string::npos)
            result.decoded.erase(0, end + 2);
    }
    result.converted = true;
    return result;
}

} // namespace xml::detail

namespace xml {

bool DocumentText(std::string_view bytes, std::string &text, std::string &error)
{
    detail::DecodedText decoded = detail::Decode(bytes);
    error = decoded.error;
    if (!error.empty())
        return false;
    text = decoded.converted ? std::move(decoded.decoded) : std::string(decoded.Text());
    return true;
}

bool ReadsAsItStands(std::string_view bytes)
{
    const detail::DecodedText decoded = detail::Decode(bytes);
    return decoded.error.empty() && !decoded.converted && decoded.skipped == 0;
}

} // namespace xml
