#include "boxtext_p.h"

#include <algorithm>

namespace msgbox {

namespace {

constexpr const char *kFamilies = "DejaVu Sans, sans-serif";
constexpr int kPixelSize = 13;
// More of a message than the tallest box can show is never laid out (the time Pango takes grows
// with the text): its 30-odd lines of at most 720 pixels hold a few thousand characters.
constexpr size_t kMostBytes = 16 * 1024;
// A line's text: more than a line holds, so that Pango's ellipsis shows where it is cut.
constexpr size_t kMostLineBytes = 4 * 1024;
constexpr std::string_view kEllipsis = "\u2026";
// Zero-width marks that give a line the direction of the paragraph it was cut from, whichever
// script its own first letter is in.
constexpr std::string_view kRightToLeftMark = "\u200F", kLeftToRightMark = "\u200E";

bool StartsCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// The text's first `most` bytes at most, ending where a character starts.
std::string_view FirstBytes(std::string_view text, size_t most)
{
    if (text.size() <= most)
        return text;
    size_t end = most;
    while (end > 0 && !StartsCharacter(text[end]))
        --end;
    return text.substr(0, end);
}

// The text, or its beginning and its end around an ellipsis where it is longer than kMostBytes.
std::string Shortened(std::string_view text)
{
    if (text.size() <= kMostBytes)
        return std::string(text);
    size_t start = text.size() - kMostBytes / 2;
    while (start < text.size() && !StartsCharacter(text[start]))
        ++start;
    return std::string(FirstBytes(text, kMostBytes / 2)).append(kEllipsis).append(text.substr(start));
}

int Pixels(int units) { return PANGO_PIXELS_CEIL(units); }

// A layout of the box's texts. A word broken between two of its characters (a long path) keeps
// exactly its characters: Pango would add a hyphen at the break, which a path does not have.
GObjectHandle<PangoLayout> NewLayout(PangoContext *context)
{
    GObjectHandle<PangoLayout> layout(pango_layout_new(context));
    PangoAttrList *attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_insert_hyphens_new(FALSE));
    pango_layout_set_attributes(layout.get(), attributes);
    pango_attr_list_unref(attributes);
    return layout;
}

} // namespace

std::string Drawable(std::string_view text, bool lineBreaks)
{
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        if (lead < 0x80) {
            out += lead >= 0x20 && lead != 0x7F ? static_cast<char>(lead) : lead == '\n' && lineBreaks ? '\n' : ' ';
            ++at;
            continue;
        }
        // Overlong forms, surrogates and what lies beyond U+10FFFF are no characters either.
        const gunichar c = g_utf8_get_char_validated(text.data() + at, static_cast<gssize>(text.size() - at));
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
            out += '?';
            ++at;
        } else {
            const size_t length = static_cast<size_t>(g_unichar_to_utf8(c, nullptr));
            out.append(text.substr(at, length));
            at += length;
        }
    }
    return out;
}

GObjectHandle<PangoContext> BoxFont(Display *display, int screen)
{
    // Xft keeps a closed font for reuse until its display closes, and frees it (its glyphs on the
    // server) only from the display's close: that late freeing leaves the Render extension's
    // record of the display behind, which the process's next connection, given the same address,
    // takes for its own (its requests then go out under another extension's code). Each font is
    // freed when it is closed instead, while the connection is whole. The display's other defaults
    // (its resources' antialiasing, hinting, dpi) are kept as they were.
    FcPattern *defaults = FcPatternCreate();
    if (defaults == nullptr)
        return nullptr;
    XftDefaultSubstitute(display, screen, defaults);
    if (!FcPatternAddInteger(defaults, XFT_MAX_UNREF_FONTS, 0) || !XftDefaultSet(display, defaults)) {
        FcPatternDestroy(defaults);
        return nullptr;
    }
    PangoFontMap *fonts = pango_xft_get_font_map(display, screen); // the display's own
    if (fonts == nullptr)
        return nullptr;
    GObjectHandle<PangoContext> context(pango_font_map_create_context(fonts));
    const std::unique_ptr<PangoFontDescription, void (*)(PangoFontDescription *)> font(
        pango_font_description_from_string(kFamilies), pango_font_description_free);
    pango_font_description_set_absolute_size(font.get(), kPixelSize * PANGO_SCALE);
    pango_context_set_font_description(context.get(), font.get());
    // Without any font there is nothing to draw the box with.
    if (!GObjectHandle<PangoFont>(pango_font_map_load_font(fonts, context.get(), font.get())))
        return nullptr;
    return context;
}

MessageText::MessageText(PangoContext *context, std::string_view message, int mostWidth, int mostHeight)
    : m_layout(NewLayout(context))
{
    const std::string text = Drawable(Shortened(message));
    pango_layout_set_text(m_layout.get(), text.data(), static_cast<int>(text.size()));
    pango_layout_set_width(m_layout.get(), mostWidth * PANGO_SCALE);
    pango_layout_set_wrap(m_layout.get(), PANGO_WRAP_WORD_CHAR);

    std::vector<Line> lines;
    PangoLayoutIter *iter = pango_layout_get_iter(m_layout.get());
    do {
        PangoRectangle extents{}, logical{};
        pango_layout_iter_get_line_extents(iter, nullptr, &extents);
        PangoLayoutLine *line = pango_layout_iter_get_line_readonly(iter);
        pango_layout_line_get_extents(line, nullptr, &logical);
        lines.push_back({line, extents.y, pango_layout_iter_get_baseline(iter), extents.height, logical.width,
                         -logical.x, pango_layout_line_get_resolved_direction(line) == PANGO_DIRECTION_RTL});
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);

    // Cut rather than scrolled: the arrow keys and Tab are the buttons', and a box that shows all
    // it holds at once is read as a whole. Its end stays, in at most half the room: a question
    // asks there what the buttons answer. Its beginning fills the rest, the text cut after it with
    // an ellipsis. (Pango's own height limit keeps a line of each paragraph: the lines are counted
    // here.)
    if (Bottom(lines.back()) <= mostHeight) {
        m_lines = std::move(lines);
    } else {
        const int bottom = lines.back().top + lines.back().height;
        const auto height = [&lines, bottom](size_t first) { return Pixels(bottom - lines[first].top); };
        size_t end = lines.size();
        while (end > 1 && height(end - 1) <= mostHeight / 2)
            --end;
        const int endHeight = end < lines.size() ? height(end) : 0;
        m_lines = Beginning(context, text, lines, end, mostWidth, mostHeight - endHeight);
        const int shift = m_lines.back().top + m_lines.back().height - (end < lines.size() ? lines[end].top : 0);
        for (size_t i = end; i < lines.size(); ++i) {
            m_lines.push_back(lines[i]);
            m_lines.back().top += shift;
            m_lines.back().baseline += shift;
        }
    }
    for (const Line &line : m_lines) {
        m_width = std::max(m_width, Pixels(line.width));
        m_height = std::max(m_height, Bottom(line));
    }
}

// The first of the lines (before `end`, at least one) that fit `room`, the last of them standing
// for the rest of its paragraph: as much of it as the line holds, and an ellipsis. Fewer lines
// where that line (in another font) would reach below the room.
std::vector<MessageText::Line> MessageText::Beginning(PangoContext *context, const std::string &text,
                                                      const std::vector<Line> &lines, size_t end, int mostWidth, int room)
{
    size_t kept = 0;
    while (kept < end && Bottom(lines[kept]) <= room)
        ++kept;
    for (kept = std::max<size_t>(1, kept);; --kept) {
        const Line &last = lines[kept - 1];
        const std::string_view paragraph = std::string_view(text).substr(static_cast<size_t>(last.line->start_index));
        std::string rest(last.rightToLeft ? kRightToLeftMark : kLeftToRightMark);
        rest += FirstBytes(paragraph.substr(0, paragraph.find('\n')), kMostLineBytes);
        m_cut = NewLayout(context);
        pango_layout_set_width(m_cut.get(), mostWidth * PANGO_SCALE);
        pango_layout_set_ellipsize(m_cut.get(), PANGO_ELLIPSIZE_END);
        pango_layout_set_text(m_cut.get(), rest.data(), static_cast<int>(rest.size()));
        if (!pango_layout_is_ellipsized(m_cut.get())) {
            // The paragraph ends on this line: the ellipsis stands for the text after it.
            rest += kEllipsis;
            pango_layout_set_text(m_cut.get(), rest.data(), static_cast<int>(rest.size()));
        }
        PangoLayoutLine *line = pango_layout_get_line_readonly(m_cut.get(), 0);
        PangoRectangle logical{};
        pango_layout_line_get_extents(line, nullptr, &logical);
        const Line cut{line, last.top, last.top + pango_layout_get_baseline(m_cut.get()), logical.height, logical.width,
                       -logical.x, last.rightToLeft};
        if (kept == 1 || Bottom(cut) <= room) {
            std::vector<Line> beginning(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(kept));
            beginning.back() = cut;
            return beginning;
        }
    }
}

void MessageText::Draw(XftDraw *draw, XftColor *colour, int x, int y, int areaWidth) const
{
    for (const Line &line : m_lines) {
        const int left = line.rightToLeft ? (x + areaWidth) * PANGO_SCALE - line.width : x * PANGO_SCALE;
        pango_xft_render_layout_line(draw, colour, line.line, left + line.originX, y * PANGO_SCALE + line.baseline);
    }
}

std::vector<PangoLayoutLine *> MessageText::Lines() const
{
    std::vector<PangoLayoutLine *> lines;
    for (const Line &line : m_lines)
        lines.push_back(line.line);
    return lines;
}

Label::Label(PangoContext *context, std::string_view text, int mostWidth) : m_layout(NewLayout(context))
{
    const std::string drawn = Drawable(FirstBytes(text, kMostLineBytes), false);
    pango_layout_set_text(m_layout.get(), drawn.data(), static_cast<int>(drawn.size()));
    pango_layout_get_pixel_extents(m_layout.get(), nullptr, &m_logical);
    if (m_logical.width > mostWidth) {
        pango_layout_set_width(m_layout.get(), mostWidth * PANGO_SCALE);
        pango_layout_set_ellipsize(m_layout.get(), PANGO_ELLIPSIZE_END);
        pango_layout_get_pixel_extents(m_layout.get(), nullptr, &m_logical);
    }
}

void Label::Draw(XftDraw *draw, XftColor *colour, int x, int y) const
{
    pango_xft_render_layout(draw, colour, m_layout.get(), (x - m_logical.x) * PANGO_SCALE, (y - m_logical.y) * PANGO_SCALE);
}

} // namespace msgbox
