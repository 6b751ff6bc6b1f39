#include "decode_p.h"
#include "document_p.h"
#include "memory_p.h"
#include "parse_p.h"

#include <libxml/parser.h>

#include <algorithm>
#include <new>
#include <unordered_set>

namespace xml::detail {

namespace {

// Past this many live anchors it is cheaper to walk a subtree than to walk up from every anchor.
constexpr size_t kAnchorScanLimit = 32;

bool IsInside(xmlNodePtr node, xmlNodePtr root)
{
    for (; node; node = node->parent) {
        if (node == root)
            return true;
    }
    return false;
}

} // namespace

bool IsDocumentNode(xmlNodePtr node)
{
    return node->type == XML_DOCUMENT_NODE || node->type == XML_HTML_DOCUMENT_NODE;
}

bool IsHandleKind(xmlNodePtr node)
{
    switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_ENTITY_REF_NODE:
    case XML_PI_NODE:
    case XML_COMMENT_NODE:
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
        return true;
    default:
        return false;
    }
}

xmlNodePtr TreeRoot(xmlNodePtr node)
{
    while (node->parent)
        node = node->parent;
    return node;
}

std::string ToString(const xmlChar *text)
{
    return text ? std::string(reinterpret_cast<const char *>(text)) : std::string();
}

DocumentData::DocumentData()
{
    xmlInitParser();
    doc = NewEmptyDocument();
}

DocumentData::~DocumentData()
{
    // Orphans may point into any of the documents (names, ID tables): free them first.
    for (xmlNodePtr orphan : orphans)
        xmlFreeNode(orphan);
    FreeDocument(doc, large.contains(doc));
    for (xmlDocPtr old : retired)
        FreeDocument(old, large.contains(old));
}

void DocumentData::DropText()
{
    textKept = false;
    treeDeferred = false;
    loadedText.reset();
}

void DocumentData::BuildTree()
{
    treeDeferred = false;
    ParseResult parsed;
    try {
        parsed = ParseText(*loadedText, true);
    } catch (const std::bad_alloc &) {
        parsed.error = NoMemory();
    }
    // The same parser took the text when it was loaded: memory that runs out now fails the load
    // as it would have failed it then, and the document is left empty.
    if (!parsed.doc) {
        parseError = std::move(parsed.error);
        DropText();
        return;
    }
    // The stand-in was never handed out, so nothing refers to it.
    FreeDocument(doc, false);
    doc = parsed.doc.release();
    if (parsed.large)
        large.insert(doc);
}

void DocumentData::ReplaceDocument(xmlDocPtr fresh, bool freshIsLarge)
{
    DropText();
    std::unordered_set<xmlDocPtr> referenced;
    for (const auto &[node, anchor] : anchors)
        referenced.insert(node->doc);
    retired.push_back(doc);
    doc = fresh;
    if (freshIsLarge)
        large.insert(fresh);
    std::erase_if(retired, [&](xmlDocPtr old) {
        if (referenced.contains(old))
            return false;
        FreeDocument(old, large.erase(old) > 0);
        return true;
    });
}

Node DocumentData::Wrap(xmlNodePtr node)
{
    if (!node || !IsHandleKind(node))
        return {};
    if (NodeAnchor *anchor = FindAnchor(node))
        return Node(anchor->shared_from_this(), node);
    auto anchor = std::make_shared<NodeAnchor>(shared_from_this(), node);
    anchors.emplace(node, anchor.get());
    return Node(std::move(anchor), node);
}

NodeAnchor *DocumentData::FindAnchor(xmlNodePtr node) const
{
    auto it = anchors.find(node);
    return it == anchors.end() ? nullptr : it->second;
}

bool DocumentData::HasAnchorsIn(xmlNodePtr root) const
{
    if (anchors.empty())
        return false;
    if (anchors.size() <= kAnchorScanLimit) {
        return std::any_of(anchors.begin(), anchors.end(),
                           [root](const auto &entry) { return IsInside(entry.first, root); });
    }
    bool found = false;
    ForEachInSubtree(root, [&](xmlNodePtr node) { found = found || anchors.contains(node); });
    return found;
}

std::vector<NodeAnchor *> DocumentData::AnchorsIn(xmlNodePtr root) const
{
    std::vector<NodeAnchor *> result;
    if (anchors.size() <= kAnchorScanLimit) {
        for (const auto &[node, anchor] : anchors) {
            if (IsInside(node, root))
                result.push_back(anchor);
        }
        return result;
    }
    ForEachInSubtree(root, [&](xmlNodePtr node) {
        if (NodeAnchor *anchor = FindAnchor(node))
            result.push_back(anchor);
    });
    return result;
}

xmlNsPtr KeptNamespace(xmlDocPtr doc, xmlNsPtr ns)
{
    // The first kept declaration must be the xml prefix's, which libxml2 looks up there.
    xmlNsPtr last = xmlSearchNs(doc, reinterpret_cast<xmlNodePtr>(doc), BAD_CAST "xml");
    if (!last)
        throw std::bad_alloc();
    for (xmlNsPtr kept = last; kept; kept = kept->next) {
        if (kept == ns || (xmlStrEqual(kept->prefix, ns->prefix) && xmlStrEqual(kept->href, ns->href)))
            return kept;
        last = kept;
    }
    last->next = xmlNewNs(nullptr, ns->href, ns->prefix);
    if (!last->next)
        throw std::bad_alloc();
    return last->next;
}

void Unlink(xmlNodePtr node)
{
    xmlUnlinkNode(node);
    // Names of the subtree may use declarations of elements it has just left, which can be freed
    // while the subtree lives on: point those at declarations the document keeps.
    std::unordered_set<xmlNsPtr> declaredInside;
    std::vector<xmlNodePtr> users;
    ForEachInSubtree(node, [&](xmlNodePtr current) {
        if (current->type != XML_ELEMENT_NODE && current->type != XML_ATTRIBUTE_NODE)
            return;
        if (current->type == XML_ELEMENT_NODE) {
            for (xmlNsPtr ns = current->nsDef; ns; ns = ns->next)
                declaredInside.insert(ns);
        }
        if (current->ns)
            users.push_back(current);
    });
    if (!node->doc)
        return;
    for (xmlNodePtr user : users) {
        if (!declaredInside.contains(user->ns))
            user->ns = KeptNamespace(node->doc, user->ns);
    }
}

void DocumentData::Detach(xmlNodePtr node)
{
    xmlNodePtr oldParent = node->parent;
    Unlink(node);
    if (HasAnchorsIn(node))
        orphans.insert(node);
    else
        xmlFreeNode(node);
    if (oldParent)
        ReclaimIfUnreferenced(oldParent);
}

void DocumentData::ReclaimIfUnreferenced(xmlNodePtr node)
{
    xmlNodePtr root = TreeRoot(node);
    if (IsDocumentNode(root) || HasAnchorsIn(root))
        return;
    orphans.erase(root);
    xmlFreeNode(root);
}

NodeAnchor::~NodeAnchor()
{
    owner->anchors.erase(node);
    owner->ReclaimIfUnreferenced(node);
}

} // namespace xml::detail
