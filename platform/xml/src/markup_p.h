// CountMarkup over a text the parser is handed a piece at a time.
#pragma once

#include "xml/markup.h"

#include <cstddef>
#include <string_view>

namespace xml::detail {

// Each piece follows the one before; the total is CountMarkup's of all of them joined. Only start
// tags are looked into: text, end tags, comments, CDATA sections and processing instructions are
// passed over to their end, found as the parser finds it.
class MarkupMeter {
public:
    void Count(std::string_view piece);
    const MarkupCount &Total() const { return m_total; }

private:
    enum class At { Text, Open, Bang, StartTag, Value, ToClose, Comment, CData, Instruction };
    MarkupCount m_total;
    At m_at = At::Text;
    char m_quote = 0;        // of the value being passed over
    size_t m_attributes = 0; // of the start tag being read
    size_t m_matched = 0;    // of "--" or "[CDATA[" after "<!"
    char m_last[2] = {0, 0}; // the two characters before, inside a comment, section or instruction
};

} // namespace xml::detail
