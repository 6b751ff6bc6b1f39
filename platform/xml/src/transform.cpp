// XSLT through libxslt. The style sheet may read local files (includes, document()) but never
// writes files or reaches the network.
#include "document_p.h"
#include "parse_p.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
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
// was there.
class ErrorCapture {
public:
    explicit ErrorCapture(std::string &messages)
        : m_xmlFunc(xmlGenericError), m_xmlContext(xmlGenericErrorContext), m_xsltFunc(xsltGenericError),
          m_xsltContext(xsltGenericErrorContext)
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
    xmlGenericErrorFunc m_xmlFunc;
    void *m_xmlContext;
    xmlGenericErrorFunc m_xsltFunc;
    void *m_xsltContext;
};

// Process-wide policy, set once: style sheets compile with their includes read from local files
// only, and nothing libxml2 loads for us may come from the network.
void InstallLoadPolicy()
{
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(xmlNoNetExternalEntityLoader);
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

[[noreturn]] void Fail(const std::string &what, std::string messages)
{
    while (!messages.empty() && (messages.back() == '\n' || messages.back() == ' '))
        messages.pop_back();
    for (size_t at = messages.find('\n'); at != std::string::npos; at = messages.find('\n', at))
        messages.replace(at, 1, "; ");
    throw std::runtime_error("TransformNode: " + what + (messages.empty() ? std::string() : ": " + messages));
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
    std::unique_ptr<xsltStylesheet, StylesheetFree> sheet(xsltParseStylesheetDoc(sheetCopy.get()));
    if (!sheet)
        Fail("the style sheet is not valid", messages);
    sheetCopy.release(); // owned by the style sheet now

    std::unique_ptr<xsltTransformContext, TransformContextFree> context(
        xsltNewTransformContext(sheet.get(), sourceCopy.get()));
    if (!context)
        throw std::bad_alloc();
    xsltSetCtxtSecurityPrefs(xsltGetDefaultSecurityPrefs(), context.get());
    xsltSetTransformErrorFunc(context.get(), &messages, &AppendMessage);
    xsltSetCtxtParseOptions(context.get(), XML_PARSE_NONET | XML_PARSE_NODICT);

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

} // namespace xml
