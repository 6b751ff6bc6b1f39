#include "decode_p.h"
#include "document_p.h"
#include "parse_p.h"
#include "select_p.h"

#include <new>
#include <stdexcept>

namespace xml {

using detail::DocumentData;

namespace {

void RequireValidName(const std::string &name, const char *what)
{
    detail::RequireXmlText(name, what);
    if (xmlValidateName(detail::XmlText(name), 0) != 0)
        throw std::invalid_argument(std::string(what) + ": \"" + name + "\" is not a valid name");
}

} // namespace

Document::Document() : m_data(std::make_shared<DocumentData>()) {}

Document::~Document() = default;

Document::Document(Document &&other) noexcept : m_data(other.m_data) {}

Document &Document::operator=(Document &&other) noexcept
{
    m_data = other.m_data;
    return *this;
}

Document::Document(std::shared_ptr<DocumentData> data) : m_data(std::move(data)) {}

namespace {

// A parse that ran out of memory is refused as any other.
template <typename Parse>
detail::ParseResult Guarded(Parse parse)
{
    try {
        return parse();
    } catch (const std::bad_alloc &) {
        detail::ParseResult result;
        result.error = detail::NoMemory();
        return result;
    }
}

} // namespace

bool Document::LoadXml(std::string_view text)
{
    // The old tree goes before the new one is built: a large document is never held twice, and
    // the new tree takes the memory the old one gave back.
    m_data->ReplaceDocument(detail::NewEmptyDocument());
    return Load(Guarded([&] { return detail::ParseText(text); }));
}

bool Document::LoadCompactXml(std::string_view text)
{
    m_data->ReplaceDocument(detail::NewEmptyDocument());
    return Load(Guarded([&] { return detail::ParseText(text, true); }));
}

bool Document::LoadKeepingText(std::string text)
{
    // Handles into the tree would see the reload: after it they must point at nodes of the old tree.
    if (m_data->textKept && m_data->anchors.empty() && *m_data->loadedText == text)
        return true;
    m_data->ReplaceDocument(detail::NewEmptyDocument());
    try {
        // Only checked now: many readers of a large document want no more than its text. The check
        // reads the text as the tree's build will and refuses what that build would; what is kept
        // is the text from its document on, which reads the same.
        std::optional<std::string> checked = detail::CheckedText(std::move(text), kMaxTextBytes, m_data->parseError);
        if (!checked)
            return false;
        m_data->loadedText = std::make_shared<const std::string>(std::move(*checked));
    } catch (const std::bad_alloc &) {
        m_data->parseError = detail::NoMemory();
        return false;
    }
    m_data->textKept = true;
    m_data->treeDeferred = true;
    return true;
}

std::shared_ptr<const std::string> Document::LoadedText() const
{
    return m_data->textKept ? m_data->loadedText : nullptr;
}

bool Document::Load(detail::ParseResult result)
{
    bool loaded = result.doc != nullptr;
    m_data->ReplaceDocument(loaded ? result.doc.release() : detail::NewEmptyDocument(), loaded && result.large);
    m_data->parseError = std::move(result.error);
    return loaded;
}

bool Document::Load(const std::string &path)
{
    m_data->ReplaceDocument(detail::NewEmptyDocument());
    return Load(Guarded([&] { return detail::ParseFile(path); }));
}

const std::string &Document::ParseError() const
{
    return m_data->parseError;
}

std::string Document::Xml() const
{
    return detail::SerializeDocument(m_data->Tree());
}

Node Document::DocumentElement() const
{
    return m_data->Wrap(xmlDocGetRootElement(m_data->Tree()));
}

void Document::SetDocumentElement(const Node &element)
{
    if (!element || element.Type() != NodeType::Element)
        throw std::invalid_argument("SetDocumentElement: the node is not an element");
    Node documentNode = AsNode();
    if (Node root = DocumentElement())
        documentNode.ReplaceChild(element, root);
    else
        documentNode.AppendChild(element);
}

Node Document::AsNode() const
{
    return m_data->Wrap(reinterpret_cast<xmlNodePtr>(m_data->Tree()));
}

namespace {

Node Adopt(DocumentData &owner, xmlNodePtr created)
{
    if (!created)
        throw std::bad_alloc();
    owner.orphans.insert(created);
    return owner.Wrap(created);
}

} // namespace

Node Document::CreateElement(std::string_view name)
{
    const std::string tag(name);
    RequireValidName(tag, "CreateElement");
    return Adopt(*m_data, xmlNewDocNode(m_data->Tree(), nullptr, detail::XmlText(tag), nullptr));
}

Node Document::CreateTextNode(std::string_view text)
{
    detail::RequireNodeText(XML_TEXT_NODE, text, "CreateTextNode");
    return Adopt(*m_data, xmlNewDocText(m_data->Tree(), detail::XmlText(std::string(text))));
}

Node Document::CreateCDataSection(std::string_view text)
{
    detail::RequireNodeText(XML_CDATA_SECTION_NODE, text, "CreateCDataSection");
    const std::string content(text);
    return Adopt(*m_data, xmlNewCDataBlock(m_data->Tree(), detail::XmlText(content), static_cast<int>(content.size())));
}

Node Document::CreateProcessingInstruction(std::string_view target, std::string_view data)
{
    const std::string name(target);
    RequireValidName(name, "CreateProcessingInstruction");
    // The target "xml" is reserved for the declaration; text holding one anywhere else never loads.
    if (xmlStrcasecmp(detail::XmlText(name), BAD_CAST "xml") == 0)
        throw std::invalid_argument("CreateProcessingInstruction: the target \"" + name + "\" is reserved");
    detail::RequireNodeText(XML_PI_NODE, data, "CreateProcessingInstruction");
    return Adopt(*m_data, xmlNewDocPI(m_data->Tree(), detail::XmlText(name), detail::XmlText(std::string(data))));
}

Node Document::CreateComment(std::string_view text)
{
    detail::RequireNodeText(XML_COMMENT_NODE, text, "CreateComment");
    return Adopt(*m_data, xmlNewDocComment(m_data->Tree(), detail::XmlText(std::string(text))));
}

Node Document::ImportNode(const Node &node, bool deep)
{
    xmlNodePtr source = DocumentData::RawOf(node);
    if (!source)
        throw std::invalid_argument("ImportNode: the node is null");
    if (detail::IsDocumentNode(source))
        throw std::invalid_argument("ImportNode: a document node cannot be imported; import its element");
    xmlNodePtr copy = nullptr;
    m_data->Tree(); // the copy belongs to the tree, built first if it waits
    if (source->type == XML_ATTRIBUTE_NODE) {
        // Copied without an element, the attribute would lose its prefix.
        const xmlNsPtr ns = source->ns ? detail::KeptNamespace(m_data->doc, source->ns) : nullptr;
        copy = reinterpret_cast<xmlNodePtr>(xmlCopyProp(nullptr, reinterpret_cast<xmlAttrPtr>(source)));
        if (copy) {
            xmlSetTreeDoc(copy, m_data->doc);
            copy->ns = ns;
        }
    } else {
        copy = xmlDocCopyNode(source, m_data->doc, deep ? 1 : 2);
    }
    return Adopt(*m_data, copy);
}

NodeList Document::SelectNodes(std::string_view pattern) const
{
    return detail::Select(*m_data, reinterpret_cast<xmlNodePtr>(m_data->Tree()), pattern, false);
}

Node Document::SelectSingleNode(std::string_view pattern) const
{
    NodeList nodes = detail::Select(*m_data, reinterpret_cast<xmlNodePtr>(m_data->Tree()), pattern, true);
    return nodes.empty() ? Node() : nodes.front();
}

} // namespace xml
