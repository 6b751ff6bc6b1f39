// What parsing a text would cost, counted without parsing it. A tree costs far more memory than its
// text (a small element about forty times its bytes), and the XML library checks an element's
// attributes for repeats in time that grows with the square of their number, so text from outside
// is measured before it is parsed.
#pragma once

#include <cstddef>
#include <string_view>

namespace xml {

struct MarkupCount {
    size_t tags = 0;           // at least the elements, comments and instructions of the text
    // The attributes of the start tag that has the most, among those long enough to hold more than
    // kMaxAttributes: above kMaxAttributes exactly when some start tag is.
    size_t mostAttributes = 0;
};

// Every load and scan of the XML layer refuses text with an element of more attributes than this
// (namespace declarations count as attributes), measured before the parser reads it: the library
// checks each attribute and each declaration of an element against all those before it. Far above
// any element of the programs' data (a dozen or two).
inline constexpr size_t kMaxAttributes = 256;

// In one pass over the text: every "<" that opens markup is counted as a tag, and every quoted value
// of a long start tag as an attribute. Text, end tags, short start tags, comments, CDATA sections
// and processing instructions are passed over to their ends, as the parser ends them.
MarkupCount CountMarkup(std::string_view text);

} // namespace xml
