/*
 * Evaluates a pattern against a context node through libxml2's XPath engine and hands each
 * matching node to a callback in document order. Select wraps every match as a handle owned by the
 * document, and Count only tallies them, both through the same Evaluate. Evaluate translates the
 * pattern, builds an XPath context on the node's document, then compiles and evaluates. The first
 * error libxml2 reports is collected through the context's callback, so a thrown failure can name
 * it.
 */
#include "select_p.h"

#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <stdexcept>

namespace xml::detail {

namespace {

// Keeps only the first message of an evaluation; any later one is dropped.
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

// The nodes that `pattern` selects from `context`, in document order, handed to `visit` until it
// answers false. Namespace nodes are left out: they are copies that live only as long as the result.
template <typename Visit>
void Evaluate(xmlNodePtr context, std::string_view pattern, Visit visit)
{
    const std::string xpath = TranslatePattern(pattern);
    std::unique_ptr<xmlXPathContext, XPathContextFree> xpathContext(xmlXPathNewContext(context->doc));
    if (!xpathContext)
        throw std::bad_alloc();
    std::string message;
    // The context node is what relative paths start from; the document alone would make them start
    // at its root.
    xpathContext->node = context;
    xpathContext->error = &CollectXPathError;
    xpathContext->userData = &message;
    std::unique_ptr<xmlXPathCompExpr, XPathCompFree> compiled(
        xmlXPathCtxtCompile(xpathContext.get(), BAD_CAST xpath.c_str()));
    std::unique_ptr<xmlXPathObject, XPathObjectFree> result;
    if (compiled)
        result.reset(xmlXPathCompiledEval(compiled.get(), xpathContext.get()));
    // A failed compile leaves result null as well, so both failures end here, with the collected
    // message when there is one.
    if (!result) {
        throw std::invalid_argument("cannot evaluate the pattern \"" + std::string(pattern) + "\"" +
                                    (message.empty() ? std::string() : ": " + message));
    }
    // A pattern that yields a number, string or boolean is refused rather than read as an empty
    // selection.
    if (result->type != XPATH_NODESET)
        throw std::invalid_argument("the pattern \"" + std::string(pattern) + "\" does not select nodes");
    // nodesetval may be null for an empty result, so it is checked before nodeNr is read.
    if (xmlNodeSetPtr set = result->nodesetval) {
        for (int i = 0; i < set->nodeNr; ++i) {
            // Nodes that fail IsHandleKind never reach visit, so they neither count nor stop the
            // loop.
            if (IsHandleKind(set->nodeTab[i]) && !visit(set->nodeTab[i]))
                break;
        }
    }
}

} // namespace

NodeList Select(DocumentData &owner, xmlNodePtr context, std::string_view pattern, bool firstOnly)
{
    NodeList nodes;
    Evaluate(context, pattern, [&](xmlNodePtr node) {
        nodes.push_back(owner.Wrap(node));
        // Answering false after the first wrapped node ends Evaluate, so firstOnly gives at most
        // one node.
        return !firstOnly;
    });
    return nodes;
}

size_t Count(xmlNodePtr context, std::string_view pattern)
{
    size_t count = 0;
    // Counts through the same filter as Select, so the number equals the size Select gives without
    // firstOnly.
    Evaluate(context, pattern, [&](xmlNodePtr) {
        ++count;
        return true;
    });
    return count;
}

} // namespace xml::detail
