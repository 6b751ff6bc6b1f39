#include "parse_p.h"

#include "memory_p.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace xml::detail {

namespace {

// Whitespace-only text between elements is layout, not data: it goes on load (NOBLANKS).
// NODICT keeps every name owned by its node, so nodes can move between documents and outlive the
// parser.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NODICT | XML_PARSE_NOBLANKS;
// Compact: names (and short texts) come from the document's dictionary, other short texts sit in
// their node; libxml2 copies them when a node moves to a document without that dictionary.
constexpr int kCompactOptions = XML_PARSE_NONET | XML_PARSE_COMPACT | XML_PARSE_NOBLANKS;

struct ErrorSink {
    std::string first;
};

void CollectError(void *userData, xmlErrorPtr error)
{
    auto *context = static_cast<xmlParserCtxtPtr>(userData);
    if (auto *sink = static_cast<ErrorSink *>(context->_private))
        KeepFirstError(sink->first, error);
}

void SetUtf8(xmlDocPtr doc)
{
    // Attribute text with characters beyond ASCII is written as is only when the document
    // declares an encoding; our text is always UTF-8.
    if (doc->encoding)
        xmlFree(const_cast<xmlChar *>(doc->encoding));
    doc->encoding = xmlStrdup(BAD_CAST "UTF-8");
}

ParseResult Parse(std::string_view text, const char *url, const char *encoding, int options = kParseOptions)
{
    ParseResult result;
    if (text.size() > static_cast<size_t>(INT_MAX)) {
        result.error = "the text is too large to load";
        return result;
    }
    xmlInitParser();
    std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> context(xmlNewParserCtxt(), &xmlFreeParserCtxt);
    if (!context)
        throw std::bad_alloc();
    ErrorSink sink;
    context->_private = &sink;
    context->sax->serror = &CollectError;
    TextSource source{text};
    result.doc.reset(xmlCtxtReadIO(context.get(), &TextSource::Read, nullptr, &source, url, encoding, options));
    if (result.doc && !context->wellFormed)
        result.doc.reset();
    result.large = text.size() >= kLargeText;
    if (result.large)
        ReturnFreeMemory();
    if (!result.doc)
        result.error = sink.first.empty() ? "the text is not well-formed XML" : sink.first;
    else
        SetUtf8(result.doc.get());
    return result;
}

} // namespace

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
    return Parse(text, nullptr, "UTF-8", compact ? kCompactOptions : kParseOptions);
}

ParseResult ParseFile(const std::string &path)
{
    auto fail = [&](int error) {
        ParseResult result;
        result.error = "cannot read \"" + path + "\": " + std::strerror(error);
        return result;
    };
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(errno);
    std::string content;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
        ::close(fd);
        return fail(error ? error : EINVAL);
    }
    char buffer[65536];
    for (;;) {
        ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            int error = errno;
            ::close(fd);
            return fail(error);
        }
        if (count == 0)
            break;
        content.append(buffer, static_cast<size_t>(count));
    }
    ::close(fd);
    return Parse(content, path.c_str(), nullptr);
}

void KeepFirstError(std::string &first, const xmlError *error)
{
    if (!error || error->level < XML_ERR_ERROR || !first.empty())
        return;
    std::string message = error->message ? error->message : "malformed XML";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    for (char &c : message) {
        if (c == '\n')
            c = ' ';
    }
    first = "line " + std::to_string(error->line) + ", column " + std::to_string(error->int2) + ": " + message;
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
