// Bitmap fonts: the characters 32 to 255 of a font, rendered once into an atlas with alpha, then
// drawn by blitting each character's rectangle onto a surface.
//
// Characters are bytes in the code page of the font's character set (FontCharset() when it was
// built). The face and point size are mapped to an installed font through fontconfig (a font that
// covers the language for the double-byte character sets) and rendered with FreeType at 96 pixels
// per inch; antialiased edges are cut to a hard mask at 16 of 255.
#pragma once

#include "installer/canvas.h"
#include "installer/image.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace installer {

// Alignment codes of WrapText.
inline constexpr int kAlignLeft = 1;
inline constexpr int kAlignRight = 6;
inline constexpr int kAlignCentre = 7;

struct WrappedLine {
    int32_t offset = 0; // x within the rectangle (the line's width for an unknown alignment)
    int32_t length = 0; // characters
    friend bool operator==(const WrappedLine &, const WrappedLine &) = default;
};

class BitmapFont : public Image {
public:
    static constexpr int32_t kDotsPerInch = 96;
    static constexpr int32_t kMinAtlasSide = 256;

    // Renders the atlas: 256 pixels wide (wider only for a character that needs it) and as high as
    // the characters need, at least 256. False when no font can be opened for the face; the atlas
    // is then empty (transparent) and the glyph rectangles keep their earlier values.
    bool Build(const std::string &face, int32_t points, const ColorRGBA &colour, bool bold);

    // Draws the bytes of `text` with the top-left corner at (x, y) through the surface's clip. Bytes
    // below 32 are skipped; 182 draws as a blank.
    void DrawText(DrawSurface &surface, int32_t x, int32_t y, std::string_view text);
    // Width of the first `length` bytes; bytes below 32 count 0, 182 its own glyph's width.
    int32_t TextWidth(std::string_view text, size_t length) const;
    int32_t TextWidth(std::string_view text) const { return TextWidth(text, text.size()); }
    // Breaks the text into lines that fit the rectangle's width and appends them; returns the y of
    // the first line within the rectangle.
    int32_t WrapText(const Rect &rect, int alignment, std::string_view text, std::vector<WrappedLine> &lines) const;

    int32_t LineHeight() const { return m_lineHeight; }
    int Charset() const { return m_charset; }
    // The character's rectangle in the atlas: x, stored row of its bottom line, width, height.
    const Rect &Glyph(uint8_t code) const;

private:
    int32_t m_lineHeight = 0;
    int m_charset = 0;
    std::array<Rect, 224> m_glyphs{};
};

} // namespace installer
