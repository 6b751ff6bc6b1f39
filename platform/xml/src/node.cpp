/*
 * Implements the public Node handle over libxml2 nodes: reading names, text and attributes,
 * walking the tree, and editing it. A handle holds the raw node (m_node) and an anchor whose owner
 * DocumentData turns raw nodes into handles (Wrap), keeps detached nodes in its orphans set, and
 * is told through Changing before each edit. Walking skips nodes that IsHandleKind rejects, so a
 * handle never reaches them. Every move of a node goes through Insert: it checks everything first,
 * then unlinks, adopts the node into the other document if needed, links it, repairs namespaces
 * and moves the anchors to the new owner. Removals go through the owner's Detach.
 */
#include "document_p.h"
#include "select_p.h"

#include <libxml/parserInternals.h> // xmlStringTextNoenc

#include <stdexcept>

namespace xml {

using detail::DocumentData;

namespace {

// Handles store the node untyped; every method casts it back here.
xmlNodePtr Raw(void *node)
{
    return static_cast<xmlNodePtr>(node);
}

// Gives the name as written in the markup, for example "xlink:href" for a node named "href" whose
// namespace has the prefix "xlink". A node in a default namespace or with no namespace gives only
// its local name. Attributes are passed in cast to xmlNodePtr, which works because libxml2's
// xmlAttr starts with the same fields as xmlNode.
std::string QualifiedName(xmlNodePtr node)
{
    std::string name = detail::ToString(node->name);
    if (node->ns && node->ns->prefix)
        return detail::ToString(node->ns->prefix) + ":" + name;
    return name;
}

// Matches the qualified name as written, not the namespace URI, and returns the first match.
// Non-elements have no attributes here.
xmlAttrPtr FindAttribute(xmlNodePtr element, std::string_view name)
{
    if (element->type != XML_ELEMENT_NODE)
        return nullptr;
    for (xmlAttrPtr attr = element->properties; attr; attr = attr->next) {
        if (QualifiedName(reinterpret_cast<xmlNodePtr>(attr)) == name)
            return attr;
    }
    return nullptr;
}

// The first node from `node` onward, through next, that a handle may point to. Returns null at the
// end of the list.
xmlNodePtr Forward(xmlNodePtr node)
{
    while (node && !detail::IsHandleKind(node))
        node = node->next;
    return node;
}

// The same as Forward, but walking back through prev.
xmlNodePtr Backward(xmlNodePtr node)
{
    while (node && !detail::IsHandleKind(node))
        node = node->prev;
    return node;
}

bool CanHaveChildren(xmlNodePtr node)
{
    return node->type == XML_ELEMENT_NODE || detail::IsDocumentNode(node);
}

// Attributes, documents and declaration nodes are refused as children.
bool IsChildKind(xmlNodePtr node)
{
    switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_PI_NODE:
    case XML_COMMENT_NODE:
    case XML_ENTITY_REF_NODE:
        return true;
    default:
        return false;
    }
}

// Links `child` (unlinked) under `parent` before `reference`, or last when there is none.
void Link(xmlNodePtr parent, xmlNodePtr child, xmlNodePtr reference)
{
    child->parent = parent;
    // Appending: an empty parent gets `child` as both its first and its last child.
    if (!reference) {
        child->prev = parent->last;
        child->next = nullptr;
        if (parent->last)
            parent->last->next = child;
        else
            parent->children = child;
        parent->last = child;
        return;
    }
    // Inserting before `reference`: `last` stays as it is, since `reference` remains after
    // `child`. A null prev means `reference` was first, so `children` moves.
    child->next = reference;
    child->prev = reference->prev;
    if (reference->prev)
        reference->prev->next = child;
    else
        parent->children = child;
    reference->prev = child;
}

// Attribute children are never handed out, so they can go at once.
void SetAttributeValue(xmlNodePtr attr, const std::string &value)
{
    xmlFreeNodeList(attr->children);
    attr->children = attr->last = nullptr;
    xmlNodePtr textNode = xmlNewDocText(attr->doc, detail::XmlText(value));
    if (!textNode)
        throw std::bad_alloc();
    Link(attr, textNode, nullptr);
}

// Null handles throw for edits, while the read methods answer with empty values instead.
void RequireNode(const void *node, const char *what)
{
    if (!node)
        throw std::invalid_argument(std::string(what) + ": the node is null");
}

// Moves `child` (of any document, in a tree or not) under `parent` before `reference`.
// `replacing` is the node that the caller removes right after, which may be the document element.
void Insert(DocumentData &parentOwner, xmlNodePtr parent, const Node &childHandle, xmlNodePtr reference,
            xmlNodePtr replacing)
{
    // All checks come before any change, so a refused insert leaves both trees and both owners as
    // they were.
    xmlNodePtr child = DocumentData::RawOf(childHandle);
    RequireNode(child, "insert");
    if (!CanHaveChildren(parent))
        throw std::invalid_argument("insert: a node of this type cannot have children");
    if (!IsChildKind(child))
        throw std::invalid_argument("insert: a node of this type cannot be a child");
    // An attribute's parent is its element, but it sits in the attribute list, not among the children.
    if (reference && (reference->parent != parent || reference->type == XML_ATTRIBUTE_NODE))
        throw std::invalid_argument("insert: the reference node is not a child of this node");
    // Walks up from `parent` to reject a cycle, which would happen if `child` were `parent` itself
    // or one of its ancestors.
    for (xmlNodePtr up = parent; up; up = up->parent) {
        if (up == child)
            throw std::invalid_argument("insert: a node cannot be inserted below itself");
    }
    if (detail::IsDocumentNode(parent)) {
        if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE ||
            child->type == XML_ENTITY_REF_NODE)
            throw std::invalid_argument("insert: text cannot be a child of the document");
        xmlNodePtr root = xmlDocGetRootElement(reinterpret_cast<xmlDocPtr>(parent));
        // Allows a second element only when it replaces the current root (`replacing`), or when it
        // is the root moving to a new place in its own document.
        if (child->type == XML_ELEMENT_NODE && root && root != child && root != replacing)
            throw std::invalid_argument("insert: the document already has a document element");
    }
    // Inserting a node before itself changes nothing, but it is still checked like any other
    // insert.
    if (child == reference)
        return;

    // This copy keeps the old owner alive while its anchors are moved below, because
    // `anchor->owner = target` may drop the last other reference to it.
    std::shared_ptr<DocumentData> childOwner = DocumentData::AnchorOf(childHandle)->owner;
    parentOwner.Changing(parent);
    childOwner->Changing(child);
    xmlNodePtr oldParent = child->parent;
    // A node with no parent was held as an orphan; it is about to get a parent, so it leaves that
    // set.
    if (oldParent)
        detail::Unlink(child);
    else
        childOwner->orphans.erase(child);

    xmlDocPtr targetDoc = parent->doc;
    if (child->doc != targetDoc) {
        xmlNodePtr scope = parent->type == XML_ELEMENT_NODE ? parent : nullptr;
        // When the child's element is the new parent, namespace lookups for the adopted node start
        // from that element. If the adopt fails, the now-unlinked child goes back to the orphans
        // so its owner still holds it.
        if (xmlDOMWrapAdoptNode(nullptr, child->doc, child, targetDoc, scope, 0) != 0) {
            childOwner->orphans.insert(child);
            throw std::runtime_error("insert: the node could not be moved to this document");
        }
    }
    Link(parent, child, reference);
    // Declarations the unlink left with the document go back onto the moved element where its new
    // place does not declare them, so its text stays well-formed.
    if (child->type == XML_ELEMENT_NODE && child->doc->oldNs)
        xmlDOMWrapReconcileNamespaces(nullptr, child, 0);

    // The anchors of `child` and its subtree are registered with the target owner, so later
    // lookups and Wrap calls there find them.
    if (childOwner.get() != &parentOwner) {
        std::shared_ptr<DocumentData> target = parentOwner.shared_from_this();
        for (detail::NodeAnchor *anchor : childOwner->AnchorsIn(child)) {
            childOwner->anchors.erase(anchor->node);
            target->anchors.emplace(anchor->node, anchor);
            anchor->owner = target;
        }
    }
    // Runs last, once the child is in its new place.
    if (oldParent)
        childOwner->ReclaimIfUnreferenced(oldParent);
}

} // namespace

// Entity references, declarations and other libxml2 kinds map to None.
NodeType Node::Type() const
{
    if (!m_node)
        return NodeType::None;
    switch (Raw(m_node)->type) {
    case XML_ELEMENT_NODE:
        return NodeType::Element;
    case XML_ATTRIBUTE_NODE:
        return NodeType::Attribute;
    case XML_TEXT_NODE:
        return NodeType::Text;
    case XML_CDATA_SECTION_NODE:
        return NodeType::CData;
    case XML_PI_NODE:
        return NodeType::ProcessingInstruction;
    case XML_COMMENT_NODE:
        return NodeType::Comment;
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
        return NodeType::Document;
    default:
        return NodeType::None;
    }
}

// Uses DOM-style names. A processing instruction falls to the default case and gives its target
// name.
std::string Node::NodeName() const
{
    if (!m_node)
        return {};
    xmlNodePtr node = Raw(m_node);
    switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
        return QualifiedName(node);
    case XML_TEXT_NODE:
        return "#text";
    case XML_CDATA_SECTION_NODE:
        return "#cdata-section";
    case XML_COMMENT_NODE:
        return "#comment";
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
        return "#document";
    default:
        return detail::ToString(node->name);
    }
}

// The local name without any prefix; for example, "xlink:href" gives "href". Other kinds give an
// empty string.
std::string Node::BaseName() const
{
    if (!m_node)
        return {};
    xmlNodePtr node = Raw(m_node);
    return node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE ? detail::ToString(node->name)
                                                                              : std::string();
}

std::string Node::NamespaceURI() const
{
    if (!m_node)
        return {};
    xmlNodePtr node = Raw(m_node);
    if ((node->type != XML_ELEMENT_NODE && node->type != XML_ATTRIBUTE_NODE) || !node->ns)
        return {};
    return detail::ToString(node->ns->href);
}

std::string Node::Text() const
{
    return m_node ? detail::ContentOf(Raw(m_node)) : std::string();
}

// The text is checked before Changing is called, so invalid text leaves the node untouched.
void Node::SetText(std::string_view text)
{
    RequireNode(m_node, "SetText");
    xmlNodePtr node = Raw(m_node);
    detail::RequireNodeText(node->type, text, "SetText");
    const std::string value(text);
    m_anchor->owner->Changing(node);
    switch (node->type) {
    case XML_ELEMENT_NODE: {
        DocumentData &owner = *m_anchor->owner;
        // Each child is handed to the owner's Detach rather than freed, since handles to it may be
        // held.
        while (node->children)
            owner.Detach(node->children);
        // An empty value leaves the element with no children at all, not with an empty text node.
        if (!value.empty()) {
            xmlNodePtr textNode = xmlNewDocText(node->doc, detail::XmlText(value));
            if (!textNode)
                throw std::bad_alloc();
            Link(node, textNode, nullptr);
        }
        return;
    }
    case XML_ATTRIBUTE_NODE:
        SetAttributeValue(node, value);
        return;
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
        xmlNodeSetContent(node, detail::XmlText(value)); // plain copy for these kinds
        return;
    default:
        throw std::invalid_argument("SetText: the text of this node cannot be set");
    }
}

std::string Node::Xml() const
{
    if (!m_node)
        return {};
    xmlNodePtr node = Raw(m_node);
    if (detail::IsDocumentNode(node))
        return detail::SerializeDocument(reinterpret_cast<xmlDocPtr>(node));
    std::string text = detail::Serialize(node);
    // An attribute is serialized with a leading space; for example, ` id="1"` becomes `id="1"`.
    if (node->type == XML_ATTRIBUTE_NODE && !text.empty() && text.front() == ' ')
        text.erase(0, 1);
    return text;
}

// Returns nullopt when the attribute is absent, so that case can be told apart from an empty
// value.
std::optional<std::string> Node::GetAttribute(std::string_view name) const
{
    if (!m_node)
        return std::nullopt;
    xmlAttrPtr attr = FindAttribute(Raw(m_node), name);
    if (!attr)
        return std::nullopt;
    return detail::ContentOf(reinterpret_cast<xmlNodePtr>(attr));
}

// The markup is not parsed or checked; it is written out exactly as given. Its length is cast to
// int for libxml2.
void Node::AppendMarkup(std::string_view markup)
{
    RequireNode(m_node, "AppendMarkup");
    xmlNodePtr node = Raw(m_node);
    if (node->type != XML_ELEMENT_NODE)
        throw std::invalid_argument("AppendMarkup: only an element holds markup");
    m_anchor->owner->Changing(node);
    xmlNodePtr text = xmlNewDocTextLen(node->doc, reinterpret_cast<const xmlChar *>(markup.data()),
                                       static_cast<int>(markup.size()));
    if (!text)
        throw std::bad_alloc();
    // The saver writes a text node of this name without escaping it.
    text->name = xmlStringTextNoenc;
    Link(node, text, nullptr);
}

// The name is validated before the value and before Changing. An existing attribute keeps its
// place in the list and only gets its value replaced; a new one goes through xmlNewProp.
void Node::SetAttribute(std::string_view name, std::string_view value)
{
    RequireNode(m_node, "SetAttribute");
    xmlNodePtr node = Raw(m_node);
    if (node->type != XML_ELEMENT_NODE)
        throw std::invalid_argument("SetAttribute: only an element has attributes");
    const std::string attrName(name);
    detail::RequireXmlText(attrName, "SetAttribute");
    if (xmlValidateName(detail::XmlText(attrName), 0) != 0)
        throw std::invalid_argument("SetAttribute: \"" + attrName + "\" is not a valid attribute name");
    detail::RequireXmlText(value, "SetAttribute");
    m_anchor->owner->Changing(node);
    if (xmlAttrPtr attr = FindAttribute(node, name)) {
        SetAttributeValue(reinterpret_cast<xmlNodePtr>(attr), std::string(value));
        return;
    }
    if (!xmlNewProp(node, detail::XmlText(attrName), detail::XmlText(std::string(value))))
        throw std::bad_alloc();
}

// Removing an attribute that is absent is not an error and does not call Changing.
void Node::RemoveAttribute(std::string_view name)
{
    RequireNode(m_node, "RemoveAttribute");
    if (xmlAttrPtr attr = FindAttribute(Raw(m_node), name)) {
        m_anchor->owner->Changing(Raw(m_node));
        m_anchor->owner->Detach(reinterpret_cast<xmlNodePtr>(attr));
    }
}

std::vector<std::pair<std::string, std::string>> Node::Attributes() const
{
    std::vector<std::pair<std::string, std::string>> result;
    if (!m_node || Raw(m_node)->type != XML_ELEMENT_NODE)
        return result;
    for (xmlAttrPtr attr = Raw(m_node)->properties; attr; attr = attr->next) {
        xmlNodePtr node = reinterpret_cast<xmlNodePtr>(attr);
        result.emplace_back(QualifiedName(node), detail::ContentOf(node));
    }
    return result;
}

// libxml2 points an attribute's parent at its element; here attributes report no parent and no
// siblings.
Node Node::ParentNode() const
{
    if (!m_node || Raw(m_node)->type == XML_ATTRIBUTE_NODE)
        return {};
    return m_anchor->owner->Wrap(Raw(m_node)->parent);
}

Node Node::FirstChild() const
{
    if (!m_node || !CanHaveChildren(Raw(m_node)))
        return {};
    return m_anchor->owner->Wrap(Forward(Raw(m_node)->children));
}

Node Node::LastChild() const
{
    if (!m_node || !CanHaveChildren(Raw(m_node)))
        return {};
    return m_anchor->owner->Wrap(Backward(Raw(m_node)->last));
}

Node Node::NextSibling() const
{
    if (!m_node || Raw(m_node)->type == XML_ATTRIBUTE_NODE)
        return {};
    return m_anchor->owner->Wrap(Forward(Raw(m_node)->next));
}

Node Node::PreviousSibling() const
{
    if (!m_node || Raw(m_node)->type == XML_ATTRIBUTE_NODE)
        return {};
    return m_anchor->owner->Wrap(Backward(Raw(m_node)->prev));
}

NodeList Node::ChildNodes() const
{
    NodeList result;
    if (!m_node || !CanHaveChildren(Raw(m_node)))
        return result;
    for (xmlNodePtr child = Forward(Raw(m_node)->children); child; child = Forward(child->next))
        result.push_back(m_anchor->owner->Wrap(child));
    return result;
}

bool Node::HasChildNodes() const
{
    return m_node && CanHaveChildren(Raw(m_node)) && Forward(Raw(m_node)->children);
}

// Uses the anchor's current owner, which Insert updates when a node moves to another document.
Document Node::OwnerDocument() const
{
    if (!m_node)
        throw std::invalid_argument("OwnerDocument: the node is null");
    return Document(m_anchor->owner);
}

Node Node::AppendChild(const Node &child)
{
    return InsertBefore(child, Node());
}

Node Node::InsertBefore(const Node &child, const Node &reference)
{
    RequireNode(m_node, "InsertBefore");
    // A null `reference` means the child is appended last.
    Insert(*m_anchor->owner, Raw(m_node), child, Raw(reference.m_node), nullptr);
    return child;
}

Node Node::RemoveChild(const Node &child)
{
    RequireNode(m_node, "RemoveChild");
    RequireNode(child.m_node, "RemoveChild");
    xmlNodePtr node = Raw(child.m_node);
    if (node->parent != Raw(m_node) || node->type == XML_ATTRIBUTE_NODE)
        throw std::invalid_argument("RemoveChild: the node is not a child of this node");
    m_anchor->owner->Changing(node);
    m_anchor->owner->Detach(node); // the handle we hold keeps it as an orphan
    return child;
}

// Returns the removed old child. Passing the same node as both arguments does nothing.
Node Node::ReplaceChild(const Node &newChild, const Node &oldChild)
{
    RequireNode(m_node, "ReplaceChild");
    RequireNode(oldChild.m_node, "ReplaceChild");
    xmlNodePtr old = Raw(oldChild.m_node);
    if (old->parent != Raw(m_node) || old->type == XML_ATTRIBUTE_NODE)
        throw std::invalid_argument("ReplaceChild: the old node is not a child of this node");
    if (newChild == oldChild)
        return oldChild;
    // `old` is passed as `replacing` so that a document element can be replaced. `old` is detached
    // only after the insert has succeeded.
    Insert(*m_anchor->owner, Raw(m_node), newChild, old, old);
    m_anchor->owner->Detach(old);
    return oldChild;
}

Node Node::CloneNode(bool deep) const
{
    RequireNode(m_node, "CloneNode");
    xmlNodePtr node = Raw(m_node);
    if (detail::IsDocumentNode(node))
        throw std::invalid_argument("CloneNode: the document node cannot be cloned; load its text instead");
    DocumentData &owner = *m_anchor->owner;
    xmlNodePtr copy = nullptr;
    if (node->type == XML_ATTRIBUTE_NODE) {
        // Copied without an element, the attribute would lose its prefix.
        const xmlNsPtr ns = node->ns ? detail::KeptNamespace(node->doc, node->ns) : nullptr;
        copy = reinterpret_cast<xmlNodePtr>(xmlCopyProp(nullptr, reinterpret_cast<xmlAttrPtr>(node)));
        if (copy) {
            xmlSetTreeDoc(copy, node->doc);
            copy->ns = ns;
        }
    } else {
        // The third argument to xmlDocCopyNode is 1 for a full recursive copy, and 2 for a copy
        // with attributes and namespaces but no children.
        copy = xmlDocCopyNode(node, node->doc, deep ? 1 : 2);
    }
    if (!copy)
        throw std::bad_alloc();
    // The copy has no parent, so the owner keeps it as an orphan until it is inserted.
    owner.orphans.insert(copy);
    return owner.Wrap(copy);
}

NodeList Node::SelectNodes(std::string_view pattern) const
{
    if (!m_node)
        return {};
    return detail::Select(*m_anchor->owner, Raw(m_node), pattern, false);
}

size_t Node::CountNodes(std::string_view pattern) const
{
    // Counts matches without wrapping any node in a handle.
    return m_node ? detail::Count(Raw(m_node), pattern) : 0;
}

Node Node::SelectSingleNode(std::string_view pattern) const
{
    if (!m_node)
        return {};
    // Select is called with its last argument true, and the first node of its result is taken, or
    // a null Node when nothing matched.
    NodeList nodes = detail::Select(*m_anchor->owner, Raw(m_node), pattern, true);
    return nodes.empty() ? Node() : nodes.front();
}

} // namespace xml
