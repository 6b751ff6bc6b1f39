/*
 * Builds a font's glyph atlas and draws, measures and wraps single-byte text with it. Build
 * decodes each byte 32 to 255 through the code page of FontCharset(), renders it and packs the
 * cells in rows. It writes coverage into a top-down scratch buffer, then turns it into a bottom-up
 * BGRA32 image in one colour. The glyph rectangles it stores in m_glyphs are all that DrawText,
 * TextWidth and WrapText read; until a Build succeeds every glyph is zero-wide and the line height
 * is 0.
 */
#include "installer/bitmapfont.h"

#include "fontrasteriser_p.h"
#include "installer/codepage.h"

#include <algorithm>

namespace installer {

namespace {

constexpr uint8_t kFirstCode = 32;
constexpr uint8_t kPilcrow = 182; // drawn as a blank
constexpr uint8_t kMaskThreshold = 16;

// A run of separators stays attached to the word before it in WrapText, so lines break after
// blanks and punctuation, never inside a word.
bool IsWordSeparator(char c)
{
    switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case '\r':
    case ',':
    case '.':
    case '!':
    case '?':
    case '-':
    case ':':
    case ';':
        return true;
    default:
        return false;
    }
}

// The character a byte stands for in the code page; nothing for a byte that is not a character on
// its own (a lead byte of a two-byte code page, a gap of the code page).
std::optional<char32_t> CharacterOf(uint8_t code, const char *codePage)
{
    const char byte = static_cast<char>(code);
    const auto text = DecodeCodePage(std::string_view(&byte, 1), codePage);
    // A byte that does not decode to exactly one UTF-16 unit gets no glyph and keeps width 0.
    if (!text || text->size() != 1)
        return std::nullopt;
    return (*text)[0];
}

} // namespace

const Rect &BitmapFont::Glyph(uint8_t code) const
{
    static const Rect none{};
    // Codes below 32 share one empty rectangle, so they draw nothing and add no width.
    return code < kFirstCode ? none : m_glyphs[code - kFirstCode];
}

bool BitmapFont::Build(const std::string &face, int32_t points, const ColorRGBA &colour, bool bold)
{
    const int charset = FontCharset();
    // 12 points give 12 × 96 / 72 = 16 pixels; the division truncates, so 10 points give 13.
    const int32_t pixelHeight = points * kDotsPerInch / 72;
    auto rasteriser = FontRasteriser::Open(face, pixelHeight, bold, charset);
    if (!rasteriser) {
        // The Clear follows the Create because Create keeps the old storage when its byte count is
        // unchanged.
        Create(kMinAtlasSide, kMinAtlasSide, kFormatBGRA32, false);
        Clear();
        return false;
    }
    m_charset = charset;
    const char *codePage = CodePageOfCharset(charset);
    const int32_t ascent = rasteriser->Ascent();
    const int32_t cellHeight = ascent + rasteriser->Descent();

    // Measure and place every character first, so that the atlas can be made as large as they need.
    struct Placed {
        RasterGlyph glyph;
        int32_t x = 0;
        int32_t y = 0; // top-down
        int32_t width = 0;
    };
    std::array<Placed, 224> placed{};
    int32_t atlasWidth = kMinAtlasSide;
    for (int code = kFirstCode; code <= 255; ++code) {
        auto &p = placed[code - kFirstCode];
        if (const auto character = CharacterOf(static_cast<uint8_t>(code), codePage)) {
            p.glyph = rasteriser->Render(*character);
            p.width = p.glyph.advance;
        }
        // One glyph plus its one-pixel gap must fit a row, so an advance of 300 widens the atlas
        // to 301.
        atlasWidth = std::max(atlasWidth, p.width + 1);
    }
    int32_t x = 0;
    int32_t y = 0;
    for (auto &p : placed) {
        // With advances of 10 on a 256-wide atlas, 23 cells fit a row (23 × 11 = 253, a 24th would
        // reach 264), and rows are cellHeight + 1 apart.
        if (x + p.width + 1 > atlasWidth) {
            x = 0;
            y += cellHeight + 1;
        }
        p.x = x;
        p.y = y;
        x += p.width + 1;
    }
    // With cellHeight 20 and 23 cells a row, 224 glyphs take 10 rows, the last at y = 189, so the
    // height is max(256, 209) = 256.
    const int32_t atlasHeight = std::max(kMinAtlasSide, y + cellHeight);

    // Coverage, top-down, each character cut to its own cell so that no neighbour gets its pixels.
    std::vector<uint8_t> drawing(static_cast<size_t>(atlasWidth) * atlasHeight, 0);
    for (const auto &p : placed) {
        const RasterGlyph &g = p.glyph;
        const int32_t left = p.x + g.left;
        // The baseline is ascent below the cell's top, and the bitmap starts g.top above it.
        const int32_t top = p.y + ascent - g.top;
        for (int32_t row = 0; row < g.rows; ++row) {
            const int32_t dy = top + row;
            if (dy < p.y || dy >= p.y + cellHeight)
                continue;
            for (int32_t column = 0; column < g.width; ++column) {
                const int32_t dx = left + column;
                // The cell is as wide as the advance, so ink past the advance is dropped.
                if (dx < p.x || dx >= p.x + p.width)
                    continue;
                drawing[static_cast<size_t>(dy) * atlasWidth + dx] =
                    g.coverage[static_cast<size_t>(row) * g.width + column];
            }
        }
    }

    Create(static_cast<uint16_t>(atlasWidth), static_cast<uint16_t>(atlasHeight), kFormatBGRA32, false);
    const uint8_t pixel[4] = {ColorRGBA::ToByte(colour.blue), ColorRGBA::ToByte(colour.green),
                              ColorRGBA::ToByte(colour.red), ColorRGBA::ToByte(colour.alpha)};
    for (int32_t row = 0; row < atlasHeight; ++row) {
        // Scratch row 0 is the top, but stored row 0 is the bottom.
        uint8_t *out = PixelAddress(0, atlasHeight - 1 - row);
        const uint8_t *in = drawing.data() + static_cast<size_t>(row) * atlasWidth;
        for (int32_t column = 0; column < atlasWidth; ++column, out += 4) {
            // Coverage of 16 or more gets the full colour, including its alpha; anything less
            // becomes fully transparent.
            if (in[column] >= kMaskThreshold)
                std::copy(pixel, pixel + 4, out);
            else
                std::fill(out, out + 4, uint8_t{0});
        }
    }
    for (size_t i = 0; i < placed.size(); ++i)
        m_glyphs[i] = {placed[i].x, atlasHeight - cellHeight - placed[i].y, placed[i].width, cellHeight};
    m_lineHeight = cellHeight;
    return true;
}

void BitmapFont::DrawText(DrawSurface &surface, int32_t x, int32_t y, std::string_view text)
{
    for (const char c : text) {
        const auto code = static_cast<uint8_t>(c);
        if (code < kFirstCode)
            continue;
        // Byte 182 draws with the blank's rectangle and advances by the blank's width, not by its
        // own glyph.
        const Rect &glyph = Glyph(code == kPilcrow ? ' ' : code);
        if (glyph.width > 0)
            surface.DrawImageRect(*this, x, y, glyph, 1.0f);
        x += glyph.width;
    }
}

int32_t BitmapFont::TextWidth(std::string_view text, size_t length) const
{
    int32_t width = 0;
    // A length beyond the text is cut to the text's size.
    for (size_t i = 0; i < std::min(length, text.size()); ++i)
        width += Glyph(static_cast<uint8_t>(text[i])).width;
    return width;
}

int32_t BitmapFont::WrapText(const Rect &rect, int alignment, std::string_view text,
                             std::vector<WrappedLine> &lines) const
{
    // Lines as width and characters first; a line's width includes its trailing separators.
    std::vector<std::pair<int32_t, int32_t>> found;
    if (!text.empty()) {
        int32_t lineWidth = 0;
        int32_t lineLength = 0;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = start;
            while (end < text.size() && !IsWordSeparator(text[end]))
                ++end;
            while (end < text.size() && IsWordSeparator(text[end]))
                ++end;
            const std::string_view token = text.substr(start, end - start);
            const int32_t tokenWidth = TextWidth(token);
            if (tokenWidth + lineWidth + 50 >= rect.width) {
                found.emplace_back(lineWidth, lineLength);
                lineWidth = 0;
                lineLength = 0;
            }
            lineWidth += tokenWidth;
            lineLength += static_cast<int32_t>(token.size());
            start = end;
        }
        found.emplace_back(lineWidth, lineLength);
    }

    const auto n = static_cast<int32_t>(found.size());
    const int32_t textHeight = n * m_lineHeight;
    int32_t top = 0;
    for (const auto &[width, length] : found) {
        int32_t offset = width;
        if (alignment == kAlignLeft)
            offset = 0;
        else if (alignment == kAlignRight)
            offset = rect.width - width;
        else if (alignment == kAlignCentre)
            offset = (rect.width - width) / 2;
        // Lines are appended to what the vector already holds. Width 300 and a line of 120 give an
        // offset of 180 right-aligned and 90 centred.
        lines.push_back({offset, length});
    }
    // Right alignment sets the text on the bottom edge, above the top when it is taller than the
    // rectangle. Centred text taller than the rectangle starts at 0, and left-aligned text starts
    // at the top.
    if (alignment == kAlignRight)
        top = rect.height - textHeight;
    else if (alignment == kAlignCentre)
        top = textHeight > rect.height ? 0 : (rect.height - textHeight) / 2;
    return top;
}

} // namespace installer
