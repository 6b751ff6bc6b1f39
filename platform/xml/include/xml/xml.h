// XML documents and nodes, with node selection by XSL Patterns and XSLT transformation.
//
// A Document owns its tree; a Node is a light handle into some document's tree that keeps that
// document alive. Nodes removed from a tree stay valid (and may be inserted again, in the same or
// another document) until the last handle and document that could reach them go away.
// Text out never carries an XML declaration. Attributes keep their insertion order.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace xml {

namespace detail {
struct DocumentData;
struct NodeAnchor;
struct ParseResult;
}

class Document;
class Node;
using NodeList = std::vector<Node>;

enum class NodeType { None, Element, Attribute, Text, CData, ProcessingInstruction, Comment, Document };

class Node {
public:
    Node() = default; // the null node: every query on it answers empty, every change throws
    explicit operator bool() const { return m_node != nullptr; }
    bool operator==(const Node &other) const { return m_node == other.m_node; }

    NodeType Type() const;
    std::string NodeName() const; // tag of an element, name of an attribute, "#text" ...
    std::string BaseName() const; // an element's or attribute's name without its prefix
    std::string NamespaceURI() const; // of an element or attribute; empty for none
    // Concatenated text of the node and its descendants. No read of a node (its text, an attribute's
    // value, Xml()) ever expands an entity: a reference reads as it is written.
    std::string Text() const;
    void SetText(std::string_view text);
    std::string Xml() const;      // the node's markup; an attribute as name="value"

    // A missing attribute reads as nullopt (the null value).
    std::optional<std::string> GetAttribute(std::string_view name) const;
    void SetAttribute(std::string_view name, std::string_view value); // keeps position if present
    void RemoveAttribute(std::string_view name);
    std::vector<std::pair<std::string, std::string>> Attributes() const;

    Node ParentNode() const;
    Node FirstChild() const;
    Node LastChild() const;
    Node NextSibling() const;
    Node PreviousSibling() const;
    NodeList ChildNodes() const;
    bool HasChildNodes() const;
    Document OwnerDocument() const;

    // Tree changes follow the document object model: a node that already sits in a tree (of this or
    // another document) is moved; a node of another document is adopted. Each returns the inserted
    // or removed node. Throw std::invalid_argument on a null node or a cycle.
    Node AppendChild(const Node &child);
    Node InsertBefore(const Node &child, const Node &reference); // null reference appends
    Node RemoveChild(const Node &child);
    Node ReplaceChild(const Node &newChild, const Node &oldChild);
    Node CloneNode(bool deep) const; // the copy belongs to the same document, outside its tree

    // Appends ready-made markup under an element, written out by Xml() as it stands: the caller
    // vouches that it is well-formed (build attribute values with AppendAttributeText). Selection
    // does not see into it and Text() gives it as written. For large regular content that is only
    // written out, it costs a fraction of the nodes it stands for.
    void AppendMarkup(std::string_view markup);

    // XSL Patterns, relative to this node ("//x" searches the whole document, ".//x" below this
    // node). "&&" and "and" are the logical and; literals in apostrophes or double quotes hold any
    // other character as written ("&&", "|", "&apos;"); comparisons with < > compare numbers.
    // Results come in document order. Throw std::invalid_argument with a message when the pattern
    // cannot be parsed.
    NodeList SelectNodes(std::string_view pattern) const;
    Node SelectSingleNode(std::string_view pattern) const;
    // SelectNodes(pattern).size(), without making a handle for each node: for counts over large
    // documents.
    size_t CountNodes(std::string_view pattern) const;

private:
    friend class Document;
    friend struct detail::DocumentData;
    Node(std::shared_ptr<detail::NodeAnchor> anchor, void *node) : m_anchor(std::move(anchor)), m_node(node) {}
    // One anchor per referenced node: it follows the node when the node moves to another document
    // and keeps that document (and so the node) alive.
    std::shared_ptr<detail::NodeAnchor> m_anchor;
    void *m_node = nullptr; // xmlNode*
};

class Document {
public:
    Document(); // empty: no document element
    ~Document();
    Document(const Document &) = default; // handles share one tree, like references to one object
    Document &operator=(const Document &) = default;
    // A moved-from document still refers to the same tree, so it stays usable.
    Document(Document &&other) noexcept;
    Document &operator=(Document &&other) noexcept;

    // Replaces the content with the parsed text. On failure the document is empty, ParseError()
    // says why, and the result is false. A leading xml-stylesheet instruction is kept. The text is
    // read as DocumentText reads a document's bytes (the programs' own text, UTF-8 without a
    // declaration of another encoding, reads as it stands); whitespace-only text between elements
    // is dropped. A document type declaration is refused where it stands, before anything in it is
    // read (so no entity is ever declared or expanded), and nothing comes from the network. An
    // element of more than kMaxAttributes attributes (xml/markup.h), or a text longer than
    // kMaxTextBytes, is refused before the parser reads it. The parser's own bounds hold: elements at
    // most 256 deep, a text or an attribute value at most 10,000,000 bytes. Memory that runs out is
    // a refusal too ("there is not enough memory to read the document").
    bool LoadXml(std::string_view text);
    // As LoadXml, for large documents that are mostly read: names come from a dictionary shared by
    // the document and short texts sit inside their nodes, so the tree takes about half the
    // allocations, builds and frees faster and takes less memory. Everything else works the same.
    bool LoadCompactXml(std::string_view text);
    // As LoadCompactXml, and the document keeps `text` for as long as its tree stays as loaded:
    // for a large document that is read from a file again and again, seldom changed, and mostly
    // handed on as text. The text is checked at once (false and ParseError() as LoadXml gives them),
    // but the tree is built only when something first looks at it. Meanwhile LoadedText() hands
    // the text out, and loading the same text again, while no node of the tree is held, keeps the
    // document as it is instead of parsing it again. Where memory runs out as the tree is built,
    // the document is left empty, its text no longer kept, as a load that fails is, and
    // ParseError() says so.
    bool LoadKeepingText(std::string text);
    // The text that LoadKeepingText built the tree from, while no change has been made to the tree
    // since; else null: the text given, or, when that was not UTF-8 as it stands, what DocumentText
    // made of it. It reads as the same document as Xml() (same elements, attributes and texts),
    // though its markup may differ (a declaration, whitespace between elements, quotes).
    // The text is never changed: a holder may keep it past a reload or a change of the tree.
    std::shared_ptr<const std::string> LoadedText() const;
    // As LoadXml, from a file; an unreadable file gives false and a ParseError() that names the
    // file and the reason.
    bool Load(const std::string &path);
    const std::string &ParseError() const;

    // Whole document without XML declaration: the top-level nodes (a leading xml-stylesheet
    // instruction, the document element ...) joined by "\n".
    std::string Xml() const;

    Node DocumentElement() const;
    void SetDocumentElement(const Node &element);
    Node AsNode() const; // the document node itself, for appending processing instructions

    Node CreateElement(std::string_view name);
    Node CreateTextNode(std::string_view text);
    Node CreateCDataSection(std::string_view text);
    Node CreateProcessingInstruction(std::string_view target, std::string_view data);
    Node CreateComment(std::string_view text);
    // A deep or shallow copy of a node of any document, owned by this one, outside its tree.
    Node ImportNode(const Node &node, bool deep);

    NodeList SelectNodes(std::string_view pattern) const;
    Node SelectSingleNode(std::string_view pattern) const;

    // Applies the style sheet document; returns the output text (HTML or XML as the sheet says).
    // Throws std::runtime_error with the processor's message on failure. The sheet may read local
    // files (includes, document()) but never writes files or reaches the network.
    std::string TransformNode(const Document &styleSheet) const;

private:
    friend class Node;
    friend class ChildElementReader;
    explicit Document(std::shared_ptr<detail::DocumentData> data);
    bool Load(detail::ParseResult result);
    std::shared_ptr<detail::DocumentData> m_data;
};

// The largest text a document is read from, counted as the parser reads it (in UTF-8, whatever the
// bytes' encoding): every load and scan refuses a longer one while it converts it, before it is held
// whole.
inline constexpr size_t kMaxTextBytes = size_t{1} << 30;

// The text of a document handed over as its bytes (a server's reply, a downloaded file), as every
// load of this layer reads text and as XML defines it: in the encoding its byte-order mark names,
// else the one its declaration names, else UTF-8, from the first byte to the last. Given back as
// UTF-8 without the mark, and without the declaration when that named another encoding, so that it
// reads the same when it is loaded. A byte that is no text in that encoding ends the text, as it ends
// the library's own reading: the document before it is read when it had ended there. False, and
// `error` says why, when the bytes name an encoding the XML library cannot read, the document had
// not ended before a byte that is no text, the parser refuses them before their document element
// (their declaration, a second one, a second mark ...), or the text is longer than `limit` (refused
// while it is converted); what follows is checked by the load. `malformed`, when given, tells a text
// the parser refused (no document) from bytes that are no text.
bool DocumentText(std::string_view bytes, std::string &text, std::string &error, size_t limit = kMaxTextBytes,
                  bool *malformed = nullptr);
// Whether DocumentText hands the bytes back as they are (UTF-8 without a byte-order mark, declaring
// no other encoding); false too when it refuses them before their text. Converts nothing.
bool ReadsAsItStands(std::string_view bytes);

// Appends `value` as Xml() writes an attribute value between its double quotes. Throws
// std::invalid_argument, as SetAttribute does, for text that XML cannot carry.
void AppendAttributeText(std::string &out, std::string_view value);

// Translates an XSL Pattern into an XPath 1.0 expression. Throws std::invalid_argument with a
// message that names the position when the pattern cannot be parsed. Exposed for tests and fuzzing.
std::string TranslatePattern(std::string_view pattern);

} // namespace xml
