#include "parse_p.h"

#include "decode_p.h"
#include "memory_p.h"

#include "files/filedescriptor.h"
#include "files/wholefile.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/uri.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace xml::detail {

namespace {

// Never XML_PARSE_HUGE: the library's own bounds stay (an element 256 deep, a text or an attribute
// value of 10,000,000 bytes, a name of 50,000). Never XML_PARSE_NOENT or DTDLOAD: with a document
// type declaration refused they would have nothing to work on, but they are the ones that read.
// Whitespace-only text between elements is layout, not data: it goes on load (NOBLANKS).
// NODICT keeps every name owned by its node, so nodes can move between documents and outlive the
// parser.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NODICT | XML_PARSE_NOBLANKS;
// Compact: names (and short texts) come from the document's dictionary, other short texts sit in
// their node; libxml2 copies them when a node moves to a document without that dictionary.
constexpr int kCompactOptions = XML_PARSE_NONET | XML_PARSE_COMPACT | XML_PARSE_NOBLANKS;
// A style sheet's names and texts in its dictionary: the processor then shares the sheet's texts
// with the results instead of copying them into every result node.
constexpr int kSheetOptions = XML_PARSE_NONET | XML_PARSE_NOBLANKS;

void CollectError(void *userData, xmlErrorPtr error)
{
    auto *context = static_cast<xmlParserCtxtPtr>(userData);
    if (auto *state = static_cast<ParseState *>(context->_private))
        KeepFirstError(state->error, error);
}

void SetUtf8(xmlDocPtr doc)
{
    // Attribute text with characters beyond ASCII is written as is only when the document
    // declares an encoding; our text is always UTF-8.
    if (doc->encoding)
        xmlFree(const_cast<xmlChar *>(doc->encoding));
    doc->encoding = xmlStrdup(BAD_CAST "UTF-8");
}

} // namespace

std::string ParserVerdict(bool taken, const std::string &error)
{
    return taken ? std::string() : error.empty() ? "the text is not well-formed XML" : error;
}

namespace {

// Runs one parse on a context of its own, its first error kept; `verdict` takes what the parser
// made of the text (taken or not, and why not) and gives why it is refused, empty when it is taken.
template <typename Read, typename Verdict>
ParseResult ParseWith(Read read, Verdict verdict)
{
    ParseResult result;
    xmlInitParser();
    std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> context(xmlNewParserCtxt(), &xmlFreeParserCtxt);
    if (!context)
        throw std::bad_alloc();
    ParseState state;
    context->_private = &state;
    context->sax->serror = &CollectError;
    context->sax->internalSubset = &RefuseDocumentType;
    result.doc.reset(read(context.get()));
    result.error = verdict(result.doc && context->wellFormed, state.error);
    if (result.error.empty())
        SetUtf8(result.doc.get());
    else
        result.doc.reset();
    return result;
}

ParseResult Failed(std::string error)
{
    ParseResult result;
    result.error = std::move(error);
    return result;
}

// The parser reads the text as converted (decode_p.h), its declaration included but its encoding not
// acted on: the text is UTF-8 by then.
ParseResult Parse(std::string_view bytes, const char *url, int options)
{
    const Encoding encoding = EncodingOf(bytes);
    TextStream stream(bytes, encoding, kMaxTextBytes);
    if (!stream.Refusal().empty())
        return Failed(stream.Refusal());
    // Read a piece at a time, as from a file: handed the whole text at once, the parser would first
    // copy all of it, and a large document would be held twice while its tree is built.
    ParseResult result = ParseWith(
        [&](xmlParserCtxtPtr context) {
            return xmlCtxtReadIO(context, &TextStream::ReadFor, nullptr, &stream, url, "UTF-8",
                                 options | XML_PARSE_IGNORE_ENC);
        },
        [&](bool taken, const std::string &error) { return stream.Verdict(taken, error); });
    result.large = bytes.size() >= kLargeText;
    if (result.large)
        ReturnFreeMemory();
    return result;
}

// The local path that a name the processor loads stands for: a path, or a file: URL; nothing for
// another scheme.
std::optional<std::string> LocalPath(std::string_view name)
{
    if (name.starts_with("file://localhost/"))
        return std::string(name.substr(16));
    if (name.starts_with("file:///"))
        return std::string(name.substr(7));
    if (name.find("://") != std::string_view::npos)
        return std::nullopt;
    return std::string(name);
}

ParseResult CannotRead(const std::string &path, const std::error_code &error)
{
    ParseResult result;
    result.error = "\"" + path + "\" cannot be read: " + error.message();
    result.unreadable = true;
    return result;
}

ParseResult ParseWholeFile(const std::string &path, int options)
{
    std::string content;
    if (const std::error_code error = files::ReadPlainFile(path, kMaxFileBytes, content))
        return CannotRead(path, error);
    return Parse(content, path.c_str(), options);
}

// Up to `wanted` bytes from the start of the file, fewer only at its end.
std::error_code ReadHead(int fd, size_t wanted, std::string &head)
{
    head.resize(wanted);
    size_t got = 0;
    while (got < wanted) {
        const ssize_t count = ::read(fd, head.data() + got, wanted - got);
        if (count == 0)
            break;
        if (count < 0 && errno != EINTR)
            return std::error_code(errno, std::generic_category());
        if (count > 0)
            got += static_cast<size_t>(count);
    }
    head.resize(got);
    return {};
}

} // namespace

// As much as the parser asks for, short only at the end of the file (see TextStream::Read).
int FileSource::Read(void *context, char *buffer, int length)
{
    auto &source = *static_cast<FileSource *>(context);
    const auto wanted = static_cast<size_t>(std::min<uint64_t>(source.left, static_cast<uint64_t>(std::max(length, 0))));
    const size_t fromHead = std::min(wanted, source.head.size());
    if (fromHead > 0) {
        std::memcpy(buffer, source.head.data(), fromHead);
        source.head.remove_prefix(fromHead);
    }
    size_t count = fromHead;
    while (count < wanted) {
        const ssize_t got = ::read(source.fd, buffer + count, wanted - count);
        if (got == 0)
            break;
        if (got > 0)
            count += static_cast<size_t>(got);
        else if (errno != EINTR)
            return -1;
    }
    source.left -= count;
    if (source.measured && source.refusal.empty()) {
        source.meter.Count(std::string_view(buffer, count));
        if (source.meter.Total().mostAttributes > kMaxAttributes)
            source.refusal = TooManyAttributes();
    }
    return source.refusal.empty() ? static_cast<int>(count) : 0;
}

void RefuseDocumentType(void *parser, const xmlChar *, const xmlChar *, const xmlChar *)
{
    auto *context = static_cast<xmlParserCtxtPtr>(parser);
    if (auto *state = static_cast<ParseState *>(context->_private); state && state->error.empty())
        state->error = "line " + std::to_string(xmlSAX2GetLineNumber(context)) + ", column " +
                       std::to_string(xmlSAX2GetColumnNumber(context)) +
                       ": the document has a document type declaration, which is not taken";
    xmlStopParser(context);
    context->wellFormed = 0;
}

int TextSource::Read(void *context, char *buffer, int length)
{
    auto &source = *static_cast<TextSource *>(context);
    const size_t count = std::min(source.rest.size(), static_cast<size_t>(std::max(length, 0)));
    std::memcpy(buffer, source.rest.data(), count);
    source.rest.remove_prefix(count);
    return static_cast<int>(count);
}

ParseResult ParseText(std::string_view text, bool compact)
{
    return Parse(text, nullptr, compact ? kCompactOptions : kParseOptions);
}

ParseResult ParseFile(const std::string &path)
{
    return ParseWholeFile(path, kParseOptions);
}

ParseResult ParseStyleSheetFile(const std::string &path)
{
    return ParseWholeFile(path, kSheetOptions);
}

ParseResult ParseLargeFile(const std::string &path)
{
    files::FileDescriptor fd;
    if (const std::error_code error = files::OpenPlainFileAt(AT_FDCWD, path, kMaxFileBytes, fd))
        return CannotRead(path, error);
    struct stat info {};
    const bool sized = ::fstat(fd.Get(), &info) == 0;
    // The start of the file tells whether the parser takes it as it stands (UTF-8 without a
    // declaration, after a byte-order mark if any); anything else is read whole and decoded first.
    std::string head;
    if (const std::error_code error = ReadHead(fd.Get(), kUtf8HeadBytes, head))
        return CannotRead(path, error);
    const std::optional<size_t> start = Utf8Start(head);
    if (!start) {
        fd = files::FileDescriptor();
        ParseResult result = ParseWholeFile(path, kCompactOptions);
        result.large = result.large || (sized && static_cast<size_t>(info.st_size) >= kLargeText);
        return result;
    }
    // The parser passes over the mark and takes the rest as UTF-8 as it is, as it reads every text.
    FileSource source;
    source.fd = fd.Get();
    source.left = kMaxFileBytes - *start;
    source.head = std::string_view(head).substr(*start);
    source.measured = true;
    ParseResult result = ParseWith(
        [&](xmlParserCtxtPtr context) {
            return xmlCtxtReadIO(context, &FileSource::Read, nullptr, &source, path.c_str(), "UTF-8",
                                 kCompactOptions | XML_PARSE_IGNORE_ENC);
        },
        [&](bool taken, const std::string &error) {
            return source.refusal.empty() ? ParserVerdict(taken, error) : source.refusal;
        });
    result.large = sized && static_cast<size_t>(info.st_size) >= kLargeText;
    return result;
}

void KeepFirstError(std::string &first, const xmlError *error)
{
    if (!error || error->level < XML_ERR_ERROR || !first.empty())
        return;
    // Wherever memory ran out (a text node's, a name's), that is why; the library reports a text
    // past its bound ("huge text node") under the same code.
    if (error->code == XML_ERR_NO_MEMORY && !(error->message && std::strstr(error->message, "huge"))) {
        first = NoMemory();
        return;
    }
    std::string message = error->message ? error->message : "malformed XML";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    for (char &c : message) {
        if (c == '\n')
            c = ' ';
    }
    first = "line " + std::to_string(error->line) + ", column " + std::to_string(error->int2) + ": " + message;
}

xmlDocPtr ParseForProcessor(const char *uri, xmlDictPtr dict, int options)
{
    const std::optional<std::string> path = uri ? LocalPath(uri) : std::nullopt;
    if (!path)
        return nullptr;
    files::FileDescriptor fd;
    std::error_code error = files::OpenPlainFileAt(AT_FDCWD, *path, kMaxFileBytes, fd);
    // A reference may come escaped as a URL ("My%20Views/common.xsl").
    if (error == std::errc::no_such_file_or_directory && path->find('%') != std::string::npos) {
        if (char *unescaped = xmlURIUnescapeString(path->c_str(), 0, nullptr)) {
            error = files::OpenPlainFileAt(AT_FDCWD, unescaped, kMaxFileBytes, fd);
            xmlFree(unescaped);
        }
    }
    // Why goes where the caller collects the processor's messages.
    if (error) {
        xmlGenericError(xmlGenericErrorContext, "\"%s\" cannot be read: %s\n", path->c_str(), error.message().c_str());
        return nullptr;
    }
    // The processor's own options read a document type declaration and expand its entities.
    options = (options | XML_PARSE_NONET) &
              ~(XML_PARSE_NOENT | XML_PARSE_DTDLOAD | XML_PARSE_DTDATTR | XML_PARSE_DTDVALID | XML_PARSE_HUGE);
    FileSource source;
    source.fd = fd.Get();
    ParseResult result = ParseWith([&](xmlParserCtxtPtr context) {
        if (dict) {
            xmlDictFree(context->dict);
            context->dict = dict;
            xmlDictReference(dict);
        }
        return xmlCtxtReadIO(context, &FileSource::Read, nullptr, &source, uri, nullptr, options);
    }, &ParserVerdict);
    return result.doc.release();
}

xmlDocPtr NewEmptyDocument()
{
    xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
    if (!doc)
        throw std::bad_alloc();
    SetUtf8(doc);
    return doc;
}

} // namespace xml::detail
