/*
 * Checks and reads node text. ContentOf joins a node's text and CDATA in document order, writing
 * entity references as "&name;" instead of expanding them. RequireXmlText walks UTF-8 one code
 * point at a time and throws, naming the byte, at a malformed sequence or a character XML cannot
 * hold. RequireNodeText adds the rules for comments and processing instructions.
 * AppendAttributeText escapes a checked value for a double-quoted attribute.
 */
#include "document_p.h"

#include <optional>
#include <stdexcept>

namespace xml::detail {

namespace {

bool IsXmlChar(char32_t c)
{
    // The XML 1.0 Char production: surrogates, U+FFFE, U+FFFF and controls other than tab, LF and
    // CR are refused.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// The code point at `at`, advancing `at`; nullopt for a malformed or overlong sequence.
std::optional<char32_t> NextCodePoint(std::string_view text, size_t &at)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    // Length from the lead byte: 0xC3 >> 5 is 6, giving 2; a continuation byte (10xxxxxx) or 0xF8
    // and above gives 0 and is refused.
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || at + length > text.size())
        return std::nullopt;
    // The mask keeps the lead byte's payload: 0x7F >> 2 is 0x1F for two bytes, 0x0F for three,
    // 0x07 for four.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return std::nullopt;
        c = (c << 6) | (byte(at + i) & 0x3F);
    }
    // Overlong forms decode below their length's minimum: C0 80 gives 0, under 0x80, and is
    // refused. Code points past U+10FFFF and surrogates pass here and are refused by IsXmlChar.
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kSmallest[length])
        return std::nullopt;
    // `at` moves only on success, so the caller still holds the start of a bad sequence.
    at += length;
    return c;
}

std::string ReferenceText(xmlNodePtr reference)
{
    return "&" + ToString(reference->name) + ";";
}

} // namespace

std::string ContentOf(xmlNodePtr node)
{
    // Leaf kinds give their own content, containers fall through to the walk below, and every
    // other kind gives an empty string.
    switch (node->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
        return ToString(node->content);
    case XML_ENTITY_REF_NODE:
        return ReferenceText(node);
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
    case XML_DOCUMENT_FRAG_NODE:
        break;
    default:
        return {};
    }
    std::string text;
    // Down into elements only: an entity reference's children are its declaration's.
    for (xmlNodePtr current = node->children; current;) {
        if (current->type == XML_TEXT_NODE || current->type == XML_CDATA_SECTION_NODE) {
            if (current->content)
                text += reinterpret_cast<const char *>(current->content);
        } else if (current->type == XML_ENTITY_REF_NODE) {
            text += ReferenceText(current);
        }
        // Descends into an element's children before moving to its siblings, keeping document
        // order.
        if (current->type == XML_ELEMENT_NODE && current->children) {
            current = current->children;
            continue;
        }
        // Climbs until a node has a next sibling or the walk is back at `node`, where it ends.
        while (current != node && !current->next)
            current = current->parent;
        current = current == node ? nullptr : current->next;
    }
    return text;
}

void RequireXmlText(std::string_view text, const char *what)
{
    for (size_t at = 0; at < text.size();) {
        const size_t start = at;
        std::optional<char32_t> c = NextCodePoint(text, at);
        if (!c)
            throw std::invalid_argument(std::string(what) + ": the text is not valid UTF-8 at byte " +
                                        std::to_string(start + 1));
        if (!IsXmlChar(*c))
            throw std::invalid_argument(std::string(what) + ": character " + std::to_string(*c) + " at byte " +
                                        std::to_string(start + 1) + " cannot be written in XML");
    }
}

void RequireNodeText(xmlElementType type, std::string_view text, const char *what)
{
    RequireXmlText(text, what);
    // A trailing "-" would run into the closing "-->" and form "--".
    if (type == XML_COMMENT_NODE && (text.find("--") != std::string_view::npos || text.ends_with('-')))
        throw std::invalid_argument(std::string(what) + ": a comment cannot hold \"--\" or end with \"-\"");
    if (type == XML_PI_NODE && text.find("?>") != std::string_view::npos)
        throw std::invalid_argument(std::string(what) + ": a processing instruction cannot hold \"?>\"");
}

} // namespace xml::detail

namespace xml {

void AppendAttributeText(std::string &out, std::string_view value)
{
    // The check throws before anything is appended, so `out` stays unchanged on bad input.
    detail::RequireXmlText(value, "AppendAttributeText");
    // As the saver escapes attribute values of a UTF-8 document: other characters stay as they are.
    for (const char c : value) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        // Escaped because a reader normalises a literal newline, return or tab in an attribute
        // value to a space.
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        case '\t': out += "&#9;"; break;
        default: out += c;
        }
    }
}

} // namespace xml
