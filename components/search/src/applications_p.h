// The application data as the comparison reads it: one application at a time, read from the text
// in one pass without a document. An application is its element and every element below it, in
// document order, each with the attributes the comparison reads of an element of its kind.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace brcLocator {

class Application {
public:
    using Index = uint32_t; // in document order; 0 is the application's own element

    // The attribute's value, "" when the element has none of that name or it is not one the
    // comparison reads: a_* of the application, v_* of a v, f_* of an f, p_* of a p.
    std::string_view Attribute(Index element, std::string_view name) const;
    // ".//name": the elements of that name below `element`, in document order.
    std::vector<Index> Descendants(Index element, std::string_view name) const;
    // "./name": the child elements of that name, in document order.
    std::vector<Index> Children(Index element, std::string_view name) const;

private:
    friend class ApplicationReader;
    struct Element {
        uint32_t nameOffset = 0; // in m_names
        uint32_t nameLength = 0;
        Index parent = 0;
        Index end = 0; // one past its last descendant
        uint32_t firstAttribute = 0;
        uint32_t attributeCount = 0;
    };
    struct Attribute_ {
        std::string_view name;
        uint32_t offset = 0; // of the value in m_values
        uint32_t length = 0;
    };
    std::string_view Name(const Element &element) const { return {m_names.data() + element.nameOffset, element.nameLength}; }
    void Clear();

    std::vector<Element> m_elements;
    std::vector<Attribute_> m_attributes;
    std::string m_names; // the elements' names, one after the other
    std::string m_values;
};

// Reads the children of the text's document element, each an application; hands each to `each`
// once all of it is read, in document order, and stops when `each` returns false. False when the
// text is not well-formed XML (the applications before the fault were handed out): `error` says
// why.
class ApplicationReader {
public:
    bool Read(std::string_view text, const std::function<bool(const Application &)> &each, std::string &error);

private:
    Application m_application;
};

} // namespace brcLocator
