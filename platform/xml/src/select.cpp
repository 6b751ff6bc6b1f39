#include "select_p.h"

#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <stdexcept>

namespace xml::detail {

namespace {

void CollectXPathError(void *userData, xmlErrorPtr error)
{
    auto *message = static_cast<std::string *>(userData);
    if (message->empty() && error && error->message)
        *message = error->message;
}

struct XPathContextFree {
    void operator()(xmlXPathContextPtr context) const { xmlXPathFreeContext(context); }
};
struct XPathCompFree {
    void operator()(xmlXPathCompExprPtr expression) const { xmlXPathFreeCompExpr(expression); }
};
struct XPathObjectFree {
    void operator()(xmlXPathObjectPtr object) const { xmlXPathFreeObject(object); }
};

} // namespace

NodeList Select(DocumentData &owner, xmlNodePtr context, std::string_view pattern, bool firstOnly)
{
    const std::string xpath = TranslatePattern(pattern);
    std::unique_ptr<xmlXPathContext, XPathContextFree> xpathContext(xmlXPathNewContext(context->doc));
    if (!xpathContext)
        throw std::bad_alloc();
    std::string message;
    xpathContext->node = context;
    xpathContext->error = &CollectXPathError;
    xpathContext->userData = &message;
    std::unique_ptr<xmlXPathCompExpr, XPathCompFree> compiled(
        xmlXPathCtxtCompile(xpathContext.get(), BAD_CAST xpath.c_str()));
    std::unique_ptr<xmlXPathObject, XPathObjectFree> result;
    if (compiled)
        result.reset(xmlXPathCompiledEval(compiled.get(), xpathContext.get()));
    if (!result) {
        throw std::invalid_argument("cannot evaluate the pattern \"" + std::string(pattern) + "\"" +
                                    (message.empty() ? std::string() : ": " + message));
    }
    if (result->type != XPATH_NODESET)
        throw std::invalid_argument("the pattern \"" + std::string(pattern) + "\" does not select nodes");

    NodeList nodes;
    if (xmlNodeSetPtr set = result->nodesetval) {
        for (int i = 0; i < set->nodeNr; ++i) {
            xmlNodePtr node = set->nodeTab[i];
            if (!IsHandleKind(node))
                continue; // namespace nodes are copies that live only as long as the result
            nodes.push_back(owner.Wrap(node));
            if (firstOnly)
                break;
        }
    }
    return nodes;
}

} // namespace xml::detail
