#include "xml/markup.h"

#include <algorithm>
#include <cstring>

namespace xml {

MarkupCount CountMarkup(std::string_view text)
{
    MarkupCount count;
    const char *p = text.data();
    const char *const end = p + text.size();
    while (p < end) {
        const char *tag = static_cast<const char *>(std::memchr(p, '<', static_cast<size_t>(end - p)));
        const char *stop = tag ? tag : end;
        count.mostAttributes = std::max(count.mostAttributes, static_cast<size_t>(std::count(p, stop, '=')));
        if (!tag)
            break;
        ++count.tags;
        p = tag + 1;
    }
    return count;
}

} // namespace xml
