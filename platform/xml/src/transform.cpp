// XSLT through libxslt. The style sheet may read local files (includes, document()) but never
// writes files or reaches the network.
#include "xml/transform.h"

#include "document_p.h"
#include "parse_p.h"

#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlerror.h>
#include <libxslt/documents.h>
#include <libxslt/imports.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <stdexcept>

namespace xml {

namespace {

constexpr size_t kMaxMessageLength = 2000;

void AppendMessage(void *context, const char *format, ...)
{
    auto *messages = static_cast<std::string *>(context);
    if (messages->size() >= kMaxMessageLength)
        return;
    char buffer[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    messages->append(buffer);
}

// Routes libxml2's and libxslt's generic error output into `messages` for the lifetime of the
// guard (errors raised while a style sheet compiles have no other channel), then puts back what
// was there. libxslt's channel is one for the process, so guards of every thread take turns.
class ErrorCapture {
public:
    explicit ErrorCapture(std::string &messages)
        : m_turn(Turns()), m_xmlFunc(xmlGenericError), m_xmlContext(xmlGenericErrorContext),
          m_xsltFunc(xsltGenericError), m_xsltContext(xsltGenericErrorContext)
    {
        xmlSetGenericErrorFunc(&messages, &AppendMessage);
        xsltSetGenericErrorFunc(&messages, &AppendMessage);
    }
    ~ErrorCapture()
    {
        xmlSetGenericErrorFunc(m_xmlContext, m_xmlFunc);
        xsltSetGenericErrorFunc(m_xsltContext, m_xsltFunc);
    }
    ErrorCapture(const ErrorCapture &) = delete;
    ErrorCapture &operator=(const ErrorCapture &) = delete;

private:
    static std::mutex &Turns()
    {
        static std::mutex turns;
        return turns;
    }

    std::lock_guard<std::mutex> m_turn;
    xmlGenericErrorFunc m_xmlFunc;
    void *m_xmlContext;
    xmlGenericErrorFunc m_xsltFunc;
    void *m_xsltContext;
};

// What the processor loads itself (an included or imported sheet, a document() it reads) is parsed
// as every other document is.
xmlDocPtr LoadForProcessor(const xmlChar *uri, xmlDictPtr dict, int options, void *, xsltLoadType)
{
    return detail::ParseForProcessor(reinterpret_cast<const char *>(uri), dict, options);
}

// Process-wide policy, set once: style sheets compile with their includes read from local files
// only, nothing libxml2 loads for us may come from the network, and nothing the processor loads
// may have a document type declaration.
void InstallLoadPolicy()
{
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(xmlNoNetExternalEntityLoader);
        xsltSetLoaderFunc(&LoadForProcessor);
        xsltSecurityPrefsPtr prefs = xsltNewSecurityPrefs();
        if (!prefs)
            throw std::bad_alloc();
        xsltSetSecurityPrefs(prefs, XSLT_SECPREF_WRITE_FILE, xsltSecurityForbid);
        xsltSetSecurityPrefs(prefs, XSLT_SECPREF_CREATE_DIRECTORY, xsltSecurityForbid);
        xsltSetSecurityPrefs(prefs, XSLT_SECPREF_READ_NETWORK, xsltSecurityForbid);
        xsltSetSecurityPrefs(prefs, XSLT_SECPREF_WRITE_NETWORK, xsltSecurityForbid);
        xsltSetDefaultSecurityPrefs(prefs); // kept for the life of the process
    });
}

struct StylesheetFree {
    void operator()(xsltStylesheetPtr sheet) const { xsltFreeStylesheet(sheet); }
};
struct TransformContextFree {
    void operator()(xsltTransformContextPtr context) const { xsltFreeTransformContext(context); }
};

// What went wrong, with the processor's messages on one line.
std::string Failure(const std::string &what, std::string messages)
{
    while (!messages.empty() && (messages.back() == '\n' || messages.back() == ' '))
        messages.pop_back();
    for (size_t at = messages.find('\n'); at != std::string::npos; at = messages.find('\n', at))
        messages.replace(at, 1, "; ");
    return what + (messages.empty() ? std::string() : ": " + messages);
}

[[noreturn]] void Fail(const std::string &what, std::string messages)
{
    throw std::runtime_error("TransformNode: " + Failure(what, std::move(messages)));
}

using StylesheetPtr = std::unique_ptr<xsltStylesheet, StylesheetFree>;
using TransformContextPtr = std::unique_ptr<xsltTransformContext, TransformContextFree>;

// A context for applying the sheet to the source under the load policy, its errors to `messages`.
TransformContextPtr NewContext(xsltStylesheetPtr sheet, xmlDocPtr source, std::string &messages)
{
    TransformContextPtr context(xsltNewTransformContext(sheet, source));
    if (!context)
        throw std::bad_alloc();
    xsltSetCtxtSecurityPrefs(xsltGetDefaultSecurityPrefs(), context.get());
    xsltSetTransformErrorFunc(context.get(), &messages, &AppendMessage);
    xsltSetCtxtParseOptions(context.get(), XML_PARSE_NONET | XML_PARSE_NODICT);
    return context;
}

// The pieces of a serialised result, handed on as the output buffer flushes them.
struct SinkState {
    const OutputSink *write;
    bool stopped = false;
};

int WritePiece(void *state, const char *buffer, int length)
{
    auto *sink = static_cast<SinkState *>(state);
    if (!(*sink->write)(std::string_view(buffer, static_cast<size_t>(length)))) {
        sink->stopped = true;
        return -1;
    }
    return length;
}

} // namespace

std::string Document::TransformNode(const Document &styleSheet) const
{
    InstallLoadPolicy();
    std::string messages;
    ErrorCapture capture(messages);

    // libxslt takes ownership of the sheet's tree and stamps the source's elements with their
    // order, so both work on copies.
    detail::DocPtr sheetCopy(xmlCopyDoc(styleSheet.m_data->Tree(), 1));
    detail::DocPtr sourceCopy(xmlCopyDoc(m_data->Tree(), 1));
    if (!sheetCopy || !sourceCopy)
        throw std::bad_alloc();
    if (!xmlDocGetRootElement(sheetCopy.get()))
        Fail("the style sheet is empty", messages);
    StylesheetPtr sheet(xsltParseStylesheetDoc(sheetCopy.get()));
    if (!sheet)
        Fail("the style sheet is not valid", messages);
    sheetCopy.release(); // owned by the style sheet now

    TransformContextPtr context = NewContext(sheet.get(), sourceCopy.get(), messages);
    detail::DocPtr result(xsltApplyStylesheetUser(sheet.get(), sourceCopy.get(), nullptr, nullptr, nullptr,
                                                  context.get()));
    if (!result || context->state != XSLT_STATE_OK)
        Fail("the transformation failed", messages);

    xmlChar *text = nullptr;
    int length = 0;
    if (xsltSaveResultToString(&text, &length, result.get(), sheet.get()) != 0)
        Fail("the result could not be written", messages);
    std::string output = text ? std::string(reinterpret_cast<const char *>(text), static_cast<size_t>(length)) : "";
    xmlFree(text);
    return output;
}

std::string TransformFile(const std::string &dataPath, const std::string &sheetPath, const OutputSink &write)
{
    InstallLoadPolicy();
    detail::ParseResult data = detail::ParseLargeFile(dataPath);
    if (!data.doc)
        return data.unreadable ? "the data " + data.error
                               : "the data in " + dataPath + " is not well-formed: " + data.error;
    detail::ParseResult sheetDoc = detail::ParseStyleSheetFile(sheetPath);
    if (!sheetDoc.doc)
        return sheetDoc.unreadable ? "the style sheet " + sheetDoc.error
                                   : "the style sheet " + sheetPath + " is not well-formed: " + sheetDoc.error;

    std::string messages;
    ErrorCapture capture(messages);
    StylesheetPtr sheet(xsltParseStylesheetDoc(sheetDoc.doc.get()));
    if (!sheet)
        return Failure("the style sheet " + sheetPath + " is not valid", messages);
    sheetDoc.doc.release(); // owned by the style sheet now

    // The source is ours alone, so libxslt may stamp it. The documents go only once the output is
    // written: freed before, their millions of small blocks would be merged (glibc) as soon as the
    // output asks for a large one.
    TransformContextPtr context = NewContext(sheet.get(), data.doc.get(), messages);
    detail::DocPtr result(
        xsltApplyStylesheetUser(sheet.get(), data.doc.get(), nullptr, nullptr, nullptr, context.get()));
    if (!result || context->state != XSLT_STATE_OK)
        return Failure("the transformation failed", messages);

    // As libxslt writes a result to text: UTF-8 passes through unconverted.
    const xmlChar *encoding = nullptr;
    XSLT_GET_IMPORT_PTR(encoding, sheet.get(), encoding)
    xmlCharEncodingHandlerPtr encoder =
        encoding ? xmlFindCharEncodingHandler(reinterpret_cast<const char *>(encoding)) : nullptr;
    if (encoder && xmlStrEqual(reinterpret_cast<const xmlChar *>(encoder->name), BAD_CAST "UTF-8"))
        encoder = nullptr;
    SinkState sink{&write};
    xmlOutputBufferPtr out = xmlOutputBufferCreateIO(&WritePiece, nullptr, &sink, encoder);
    if (!out)
        throw std::bad_alloc();
    const int saved = xsltSaveResultTo(out, result.get(), sheet.get());
    const int closed = xmlOutputBufferClose(out);
    if (sink.stopped)
        return "the writing of the output was stopped";
    if (saved < 0 || closed < 0)
        return Failure("the result could not be written", messages);
    return {};
}

} // namespace xml
