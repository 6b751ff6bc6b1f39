// CountMarkup over a text the parser is handed a piece at a time.
#pragma once

#include "xml/markup.h"

#include <cstddef>
#include <string_view>

namespace xml::detail {

// Each piece follows the one before; the total is CountMarkup's of all of them joined.
class MarkupMeter {
public:
    void Count(std::string_view piece);
    const MarkupCount &Total() const { return m_total; }

private:
    MarkupCount m_total;
    bool m_inTag = false;
    char m_quote = 0;
    size_t m_attributes = 0; // of the tag the last piece ended in
};

} // namespace xml::detail
