#include "markup_p.h"

#include <algorithm>

namespace xml {

void detail::MarkupMeter::Count(std::string_view piece)
{
    size_t i = 0;
    const size_t n = piece.size();
    while (i < n) {
        if (!m_inTag) {
            i = piece.find('<', i);
            if (i == std::string_view::npos)
                break;
            ++i;
            ++m_total.tags;
            m_inTag = true;
            m_quote = 0;
            m_attributes = 0;
            continue;
        }
        const char c = piece[i++];
        // The tag runs to its ">" outside quotes; a "<" ends it in any case (no value may hold one,
        // and the parser stops there) and starts the next.
        if (c == '<') {
            ++m_total.tags;
            m_quote = 0;
            m_attributes = 0;
        } else if (m_quote) {
            if (c == m_quote)
                m_quote = 0;
        } else if (c == '"' || c == '\'') {
            m_quote = c;
        } else if (c == '=') {
            m_total.mostAttributes = std::max(m_total.mostAttributes, ++m_attributes);
        } else if (c == '>') {
            m_inTag = false;
        }
    }
}

MarkupCount CountMarkup(std::string_view text)
{
    detail::MarkupMeter meter;
    meter.Count(text);
    return meter.Total();
}

} // namespace xml
