// Reading large documents without holding their whole tree: a quick pass over the text that only
// sees where elements start, and a reader that hands out the document element's children one at a
// time, each as a small document of its own. Same reading and safety as Document::LoadXml: the text
// is read as DocumentText reads a document's bytes, a document type declaration is refused, nothing
// comes from the network, the bound on an element's attributes and the parser's own bounds on
// depth and sizes hold.
#pragma once

#include "xml/xml.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace xml {

// An element's start as the quick pass sees it.
class ElementStart {
public:
    int Depth() const { return m_depth; } // 1 for the document element
    std::string_view Name() const { return m_name; }
    // The namespace the element is in; empty for none (the only elements a pattern's unprefixed
    // name selects).
    std::string_view NamespaceUri() const { return m_namespaceUri; }
    std::optional<std::string> GetAttribute(std::string_view name) const;

private:
    friend struct ScanState;
    int m_depth = 0;
    std::string_view m_name;
    std::string_view m_namespaceUri;
    void *m_parser = nullptr;           // the parser and its attribute table, while the call lasts
    const void *m_attributes = nullptr;
    int m_attributeCount = 0;
};

// Reads the whole text once, building no tree, and calls `visit` at each element's start in
// document order. False (and `error` says why) when the text is not well-formed XML or a load would
// refuse it (a text node past the parser's bound included); elements before the fault have been
// visited.
bool ScanElements(std::string_view text, const std::function<void(const ElementStart &)> &visit, std::string &error);

// The document element's child elements, one per Next(), each the document element of a document
// of its own; what was read before is freed as the reader goes on. The text must outlive the
// reader. Other children (text, comments) are passed over.
class ChildElementReader {
public:
    explicit ChildElementReader(std::string_view text);
    ~ChildElementReader();
    ChildElementReader(const ChildElementReader &) = delete;
    ChildElementReader &operator=(const ChildElementReader &) = delete;

    // False at the end of the document element, or when the text turns out malformed: then
    // ParseError() says why and `child` is left as it was.
    bool Next(Document &child);
    const std::string &ParseError() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace xml
