#include "xml/markup.h"

#include <algorithm>

namespace xml {

MarkupCount CountMarkup(std::string_view text)
{
    MarkupCount count;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        i = text.find('<', i);
        if (i == std::string_view::npos)
            break;
        ++count.tags;
        // The tag runs to its ">" outside quotes; a "<" ends it in any case (no value may hold one,
        // and the parser stops there).
        size_t attributes = 0;
        char quote = 0;
        for (++i; i < n && text[i] != '<'; ++i) {
            const char c = text[i];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '=') {
                ++attributes;
            } else if (c == '>') {
                ++i;
                break;
            }
        }
        count.mostAttributes = std::max(count.mostAttributes, attributes);
    }
    return count;
}

} // namespace xml
