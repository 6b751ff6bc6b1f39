// Painting for the sample media: a 24-bit picture with simple shapes and bitmap-font text, saved as
// an uncompressed TGA the installer loads, or as a PNG for people to look at.
#pragma once

#include "installer/bitmapfont.h"
#include "installer/canvas.h"
#include "installer/status.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

namespace sampledisk {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
};

Rgb Mix(Rgb a, Rgb b, float t);

enum class Align { Left, Centre, Right };

class Picture {
public:
    Picture(int32_t width, int32_t height);

    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    installer::Image &Pixels() { return m_canvas.BackBuffer(); }
    installer::Canvas &Canvas() { return m_canvas; }

    // Coordinates are top-down; everything is cut to the picture.
    void Blend(int32_t x, int32_t y, Rgb colour, float alpha);
    Rgb At(int32_t x, int32_t y) const;
    void Fill(const installer::Rect &rect, Rgb colour, float alpha = 1.0f);
    void VerticalGradient(const installer::Rect &rect, Rgb top, Rgb bottom, float alpha = 1.0f);
    void HorizontalGradient(const installer::Rect &rect, Rgb left, Rgb right, float alpha = 1.0f);
    void Frame(const installer::Rect &rect, Rgb colour, float alpha = 1.0f);
    void Disc(float cx, float cy, float radius, Rgb colour, float alpha = 1.0f);
    void Diamond(float cx, float cy, float radius, Rgb colour, float alpha = 1.0f);
    // Text in UTF-8, drawn in the CP1252 characters of the font; x is the left edge, the centre or
    // the right edge by the alignment.
    void Text(int32_t x, int32_t y, std::string_view utf8, int32_t points, Rgb colour, bool bold,
              Align align = Align::Left);
    int32_t TextWidth(std::string_view utf8, int32_t points, bool bold);

    // The picture's own copy of another picture at (x, y).
    void Paste(Picture &other, int32_t x, int32_t y, float alpha = 1.0f);

private:
    installer::BitmapFont &Font(int32_t points, Rgb colour, bool bold);

    int32_t m_width;
    int32_t m_height;
    installer::Canvas m_canvas;
    // Shared by copies: a copy of a picture draws with the fonts already built.
    using FontCache = std::map<std::tuple<int32_t, uint32_t, bool>, std::unique_ptr<installer::BitmapFont>>;
    std::shared_ptr<FontCache> m_fonts = std::make_shared<FontCache>();
};

// An uncompressed 24-bit TGA, bottom row first, rows not padded: what the installer's loader takes.
installer::Status WriteTga(const installer::Image &image, const std::string &path);
// A 24-bit image as an RGB PNG, top row first; nothing for another kind of image.
std::optional<std::string> EncodePng(const installer::Image &image);
installer::Status WritePng(const installer::Image &image, const std::string &path);

} // namespace sampledisk
