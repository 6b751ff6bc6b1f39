// Ownership of libxml2 trees behind Document and Node handles.
//
// A DocumentData owns one libxml2 document (plus the documents that LoadXml replaced while nodes
// of them were still referenced) and the roots of the subtrees that hang in no tree ("orphans":
// created, cloned or removed nodes). A Node handle holds the node's anchor, and the anchor holds
// the DocumentData that owns the node now. When a subtree moves to another document its anchors
// move with it. An orphan subtree is freed as soon as no anchor points into it; everything else
// is freed with its DocumentData. libxml2 never frees a node behind our back: nodes are linked by
// hand, because xmlAddChild and friends merge adjacent text nodes and free the one added.
#pragma once

#include "xml/xml.h"

#include <libxml/tree.h>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace xml::detail {

struct NodeAnchor;

xmlNodePtr TreeRoot(xmlNodePtr node);

struct DocumentData : std::enable_shared_from_this<DocumentData> {
    DocumentData();
    ~DocumentData();
    DocumentData(const DocumentData &) = delete;
    DocumentData &operator=(const DocumentData &) = delete;

    // Puts `fresh` in place of the current document; the old one is freed, or kept while nodes of
    // it are still referenced. `large`: parsed from a large text (memory_p.h).
    void ReplaceDocument(xmlDocPtr fresh, bool large = false);
    // The document, its tree built first when it was loaded as a kept text and nothing has looked
    // at it since.
    xmlDocPtr Tree()
    {
        if (treeDeferred)
            BuildTree();
        return doc;
    }

    Node Wrap(xmlNodePtr node);
    static NodeAnchor *AnchorOf(const Node &node) { return node.m_anchor.get(); }
    static xmlNodePtr RawOf(const Node &node) { return static_cast<xmlNodePtr>(node.m_node); }
    NodeAnchor *FindAnchor(xmlNodePtr node) const;
    bool HasAnchorsIn(xmlNodePtr root) const;
    std::vector<NodeAnchor *> AnchorsIn(xmlNodePtr root) const;

    // Called before `node` (or its subtree) changes: when it is part of the tree the text was
    // loaded from, that text no longer stands for the tree.
    void Changing(xmlNodePtr node)
    {
        if (textKept && TreeRoot(node) == reinterpret_cast<xmlNodePtr>(doc))
            DropText();
    }
    void DropText();
    void BuildTree();

    // Unlinks `node` from its tree; it becomes an orphan, or is freed at once when nothing refers
    // to it.
    void Detach(xmlNodePtr node);
    // Frees the orphan subtree that holds `node` when no anchor points into it.
    void ReclaimIfUnreferenced(xmlNodePtr node);

    xmlDocPtr doc = nullptr;
    std::vector<xmlDocPtr> retired;
    std::unordered_set<xmlDocPtr> large; // of doc and retired, those parsed from a large text
    std::unordered_set<xmlNodePtr> orphans; // roots of detached subtrees
    std::unordered_map<xmlNodePtr, NodeAnchor *> anchors;
    std::string parseError;
    // What LoadKeepingText loaded `doc` from, while `doc` is unchanged.
    // Shared with readers that hand it on past a reload (a job that reads it for its whole run).
    std::shared_ptr<const std::string> loadedText;
    bool textKept = false;
    // The text was found well-formed, but its tree is built only once something looks at it: until
    // then `doc` is an empty stand-in.
    bool treeDeferred = false;
};

struct NodeAnchor : std::enable_shared_from_this<NodeAnchor> {
    NodeAnchor(std::shared_ptr<DocumentData> owner, xmlNodePtr node) : owner(std::move(owner)), node(node) {}
    ~NodeAnchor();
    NodeAnchor(const NodeAnchor &) = delete;
    NodeAnchor &operator=(const NodeAnchor &) = delete;

    std::shared_ptr<DocumentData> owner;
    xmlNodePtr node;
};

// Calls `visit` for the node, its attributes and all its descendants (attributes included).
template <typename Visit> void ForEachInSubtree(xmlNodePtr root, Visit visit)
{
    std::vector<xmlNodePtr> pending{root};
    while (!pending.empty()) {
        xmlNodePtr node = pending.back();
        pending.pop_back();
        visit(node);
        if (node->type == XML_ELEMENT_NODE) {
            for (xmlAttrPtr attr = node->properties; attr; attr = attr->next)
                visit(reinterpret_cast<xmlNodePtr>(attr));
        }
        if (node->type == XML_ENTITY_REF_NODE || node->type == XML_ATTRIBUTE_NODE)
            continue; // an entity reference's children belong to the entity declaration
        for (xmlNodePtr child = node->children; child; child = child->next)
            pending.push_back(child);
    }
}

// A declaration of the same prefix and name that `doc` itself keeps, as long as it lives.
xmlNsPtr KeptNamespace(xmlDocPtr doc, xmlNsPtr ns);
// Takes `node` out of its tree so that nothing in its subtree refers to the tree it left.
void Unlink(xmlNodePtr node);

bool IsDocumentNode(xmlNodePtr node);
// Nodes a handle may point to. Declarations inside a DTD are never handed out: removing one would
// leave entity references pointing at freed memory.
bool IsHandleKind(xmlNodePtr node);
std::string ToString(const xmlChar *text);
// The text of a node: a text, CDATA, comment or instruction's own; of an element, attribute or
// document, its text and CDATA descendants' in document order. An entity reference reads as it is
// written, never expanded, whatever the document declares.
std::string ContentOf(xmlNodePtr node);
std::string Serialize(xmlNodePtr node);
// The top-level nodes of a document joined by "\n", without XML declaration.
std::string SerializeDocument(xmlDocPtr doc);

// Text that XML can carry and read back: valid UTF-8 of XML characters only (no control
// characters but tab, line feed and carriage return). Throws std::invalid_argument otherwise.
void RequireXmlText(std::string_view text, const char *what);
// The same, plus the rules of comments and processing instructions for nodes of those kinds.
void RequireNodeText(xmlElementType type, std::string_view text, const char *what);

inline const xmlChar *XmlText(const std::string &text)
{
    return reinterpret_cast<const xmlChar *>(text.c_str());
}

} // namespace xml::detail
