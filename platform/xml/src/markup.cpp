#include "markup_p.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace xml {

namespace {

constexpr std::string_view kCData = "[CDATA[";
// The fewest bytes a start tag of more attributes than taken takes: each attribute at least a blank,
// a name, "=" and two quotes.
constexpr size_t kCrowdedTag = (kMaxAttributes + 1) * 5;

// The characters that end a step inside a start tag: a value's quote, the tag's end, or a "<" (no
// tag holds one; the parser stops there).
constexpr std::array<bool, 256> kInTag = [] {
    std::array<bool, 256> table{};
    for (const unsigned char c : {'"', '\'', '>', '<'})
        table[c] = true;
    return table;
}();

} // namespace

void detail::MarkupMeter::Count(std::string_view piece)
{
    const char *p = piece.data();
    const char *const end = p + piece.size();
    // Inside a comment, section or instruction: the next ">" after the first of `closing`'s two
    // characters ("--", "]]", or "?" alone), as the parser ends them.
    const auto passOver = [&](const char *closing, size_t length) {
        while (p < end) {
            const char *gt = static_cast<const char *>(std::memchr(p, '>', static_cast<size_t>(end - p)));
            const char *stop = gt ? gt : end;
            // The two characters before `stop`, those of an earlier piece included.
            for (const char *c = std::max(p, stop - 2); c < stop; ++c) {
                m_last[0] = m_last[1];
                m_last[1] = *c;
            }
            if (!gt) {
                p = end;
                return;
            }
            p = gt + 1;
            const bool closed = length == 1 ? m_last[1] == closing[0]
                                            : m_last[0] == closing[0] && m_last[1] == closing[1];
            m_last[0] = m_last[1] = '>';
            if (closed) {
                m_at = At::Text;
                return;
            }
        }
    };
    while (p < end) {
        switch (m_at) {
        case At::Text: {
            const char *lt = static_cast<const char *>(std::memchr(p, '<', static_cast<size_t>(end - p)));
            if (!lt)
                return;
            p = lt + 1;
            ++m_total.tags;
            m_at = At::Open;
            break;
        }
        case At::Open: {
            m_last[0] = m_last[1] = 0;
            // Nothing between a tag's "<" and the next one opens markup: no tag holds a "<", and text
            // opens nothing. An end tag, or a start tag too short to hold more attributes than taken,
            // is passed over to there with the text after it, at the parser's own pace.
            if (*p != '?' && *p != '!') {
                const char *lt = static_cast<const char *>(std::memchr(p, '<', static_cast<size_t>(end - p)));
                if (lt && (*p == '/' || static_cast<size_t>(lt - p) < kCrowdedTag)) {
                    p = lt + 1;
                    ++m_total.tags;
                    break; // at the next tag's opening
                }
            }
            if (*p == '/') {
                m_at = At::ToClose;
            } else if (*p == '?') {
                m_at = At::Instruction;
            } else if (*p == '!') {
                m_at = At::Bang;
                m_matched = 0;
            } else {
                m_at = At::StartTag;
                m_attributes = 0;
                break; // the name's first character is the tag's
            }
            ++p;
            break;
        }
        case At::Bang:
            // "<!--" opens a comment, "<![CDATA[" a section; anything else (a declaration, which
            // every reader refuses) runs to its ">".
            if (m_matched < 2 && *p == '-') {
                ++p;
                if (++m_matched == 2)
                    m_at = At::Comment;
            } else if (m_matched == 0 && *p == kCData[0]) {
                ++p;
                m_matched = 10; // into "[CDATA[", at 1
            } else if (m_matched >= 10 && *p == kCData[m_matched - 9]) {
                ++p;
                if (++m_matched - 9 == kCData.size())
                    m_at = At::CData;
            } else {
                m_at = At::ToClose;
            }
            break;
        case At::StartTag:
            while (p < end && !kInTag[static_cast<unsigned char>(*p)])
                ++p;
            if (p == end)
                return;
            if (*p == '>') {
                m_at = At::Text;
                ++p;
            } else if (*p == '<') {
                m_at = At::Text; // read again there as the next tag
            } else {
                // A value: one attribute (or namespace declaration) each.
                m_total.mostAttributes = std::max(m_total.mostAttributes, ++m_attributes);
                m_quote = *p++;
                m_at = At::Value;
            }
            break;
        case At::Value: {
            const char *close = static_cast<const char *>(std::memchr(p, m_quote, static_cast<size_t>(end - p)));
            if (!close)
                return;
            p = close + 1;
            m_at = At::StartTag;
            break;
        }
        case At::ToClose: {
            const char *gt = static_cast<const char *>(std::memchr(p, '>', static_cast<size_t>(end - p)));
            if (!gt)
                return;
            p = gt + 1;
            m_at = At::Text;
            break;
        }
        case At::Comment:
            passOver("--", 2);
            break;
        case At::CData:
            passOver("]]", 2);
            break;
        case At::Instruction:
            passOver("?", 1);
            break;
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
