/*
 * Draws into a Picture, a BGR pixel buffer behind a canvas, in top-down coordinates that Blend
 * maps onto the buffer's bottom-up rows, and writes such buffers out as uncompressed TGA or as
 * PNG. Every shape is drawn pixel by pixel through Blend, which clips to the picture and mixes by
 * alpha, so shapes may overhang the edges. Text uses bitmap fonts cached by size, colour and
 * weight and built on first use. It is converted from UTF-8 to CP1252 before it is measured or
 * drawn.
 */
#include "sampledisk/paint.h"

#include "installer/codepage.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <vector>

namespace sampledisk {

using installer::Rect;

Rgb Mix(Rgb a, Rgb b, float t)
{
    // t is clamped to [0, 1] and the result rounded: mixing 0 and 255 at 0.5 gives lround(127.5) =
    // 128.
    const auto lerp = [t](uint8_t x, uint8_t y) {
        return static_cast<uint8_t>(std::lround(x + (static_cast<float>(y) - x) * std::clamp(t, 0.0f, 1.0f)));
    };
    return {lerp(a.r, b.r), lerp(a.g, b.g), lerp(a.b, b.b)};
}

Picture::Picture(int32_t width, int32_t height) : m_width(width), m_height(height)
{
    // The canvas's stage is the whole picture and no clip is set, so text and pasted pictures can
    // land anywhere in it.
    m_canvas.SetStage({0, 0, width, height});
    m_canvas.SetClip(std::nullopt);
}

void Picture::Blend(int32_t x, int32_t y, Rgb colour, float alpha)
{
    // Pixels outside the picture and fully transparent blends are dropped here, which is what lets
    // every shape overhang the edges.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height || alpha <= 0.0f)
        return;
    // Row y from the top is buffer row m_height - 1 - y, and the pixel's bytes are in blue, green,
    // red order.
    uint8_t *p = Pixels().PixelAddress(x, m_height - 1 - y);
    const Rgb mixed = Mix({p[2], p[1], p[0]}, colour, alpha);
    p[0] = mixed.b;
    p[1] = mixed.g;
    p[2] = mixed.r;
}

Rgb Picture::At(int32_t x, int32_t y) const
{
    const uint8_t *p = const_cast<Picture *>(this)->Pixels().PixelAddress(x, m_height - 1 - y);
    return {p[2], p[1], p[0]};
}

void Picture::Fill(const Rect &rect, Rgb colour, float alpha)
{
    for (int32_t y = rect.y; y < rect.y + rect.height; ++y)
        for (int32_t x = rect.x; x < rect.x + rect.width; ++x)
            Blend(x, y, colour, alpha);
}

void Picture::VerticalGradient(const Rect &rect, Rgb top, Rgb bottom, float alpha)
{
    for (int32_t y = rect.y; y < rect.y + rect.height; ++y) {
        // t runs from 0 on the first row to 1 on the last; a one-row rectangle takes the top
        // colour alone.
        const float t = rect.height > 1 ? static_cast<float>(y - rect.y) / (rect.height - 1) : 0.0f;
        Fill({rect.x, y, rect.width, 1}, Mix(top, bottom, t), alpha);
    }
}

void Picture::HorizontalGradient(const Rect &rect, Rgb left, Rgb right, float alpha)
{
    for (int32_t x = rect.x; x < rect.x + rect.width; ++x) {
        const float t = rect.width > 1 ? static_cast<float>(x - rect.x) / (rect.width - 1) : 0.0f;
        Fill({x, rect.y, 1, rect.height}, Mix(left, right, t), alpha);
    }
}

void Picture::Frame(const Rect &rect, Rgb colour, float alpha)
{
    // The side strips leave out the corner pixels, so with alpha below 1 no corner is blended
    // twice.
    Fill({rect.x, rect.y, rect.width, 1}, colour, alpha);
    Fill({rect.x, rect.y + rect.height - 1, rect.width, 1}, colour, alpha);
    Fill({rect.x, rect.y + 1, 1, rect.height - 2}, colour, alpha);
    Fill({rect.x + rect.width - 1, rect.y + 1, 1, rect.height - 2}, colour, alpha);
}

void Picture::Disc(float cx, float cy, float radius, Rgb colour, float alpha)
{
    const auto x0 = static_cast<int32_t>(std::floor(cx - radius - 1));
    const auto y0 = static_cast<int32_t>(std::floor(cy - radius - 1));
    // The box reaches one pixel past the radius on every side, so the soft edge is fully covered.
    for (int32_t y = y0; y <= cy + radius + 1; ++y)
        for (int32_t x = x0; x <= cx + radius + 1; ++x) {
            const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
            // Coverage falls off linearly across one pixel at the edge. A pixel centre at distance
            // radius gets half alpha, one at radius - 0.5 or closer gets full alpha, and one at
            // radius + 0.5 or beyond gets none.
            Blend(x, y, colour, alpha * std::clamp(radius - d + 0.5f, 0.0f, 1.0f));
        }
}

void Picture::Diamond(float cx, float cy, float radius, Rgb colour, float alpha)
{
    const auto x0 = static_cast<int32_t>(std::floor(cx - radius - 1));
    const auto y0 = static_cast<int32_t>(std::floor(cy - radius - 1));
    for (int32_t y = y0; y <= cy + radius + 1; ++y)
        for (int32_t x = x0; x <= cx + radius + 1; ++x) {
            // The soft edge is the same as in Disc, but the distance is the sum of the two
            // offsets, so the corners lie radius away along the axes.
            const float d = std::fabs(x + 0.5f - cx) + std::fabs(y + 0.5f - cy);
            Blend(x, y, colour, alpha * std::clamp(radius - d + 0.5f, 0.0f, 1.0f));
        }
}

installer::BitmapFont &Picture::Font(int32_t points, Rgb colour, bool bold)
{
    // The colour is packed as 0xRRGGBB, and together with size and weight it picks one cached
    // font.
    const uint32_t key = uint32_t(colour.r) << 16 | uint32_t(colour.g) << 8 | colour.b;
    auto &font = (*m_fonts)[{points, key, bold}];
    if (!font) {
        font = std::make_unique<installer::BitmapFont>();
        (void)font->Build("Verdana", points, installer::ColorRGBA::FromBytes(colour.r, colour.g, colour.b, 255), bold);
    }
    return *font;
}

namespace {

std::string ToCp1252(std::string_view utf8)
{
    const auto wide = installer::Utf8ToUtf16(utf8);
    if (!wide)
        return std::string(utf8);
    return installer::EncodeCodePage(*wide, "CP1252").value_or(std::string(utf8));
}

} // namespace

int32_t Picture::TextWidth(std::string_view utf8, int32_t points, bool bold)
{
    // Widths come from the white font, so measuring shares one cache entry per size and weight,
    // whatever colour is drawn later.
    return Font(points, {255, 255, 255}, bold).TextWidth(ToCp1252(utf8));
}

void Picture::Text(int32_t x, int32_t y, std::string_view utf8, int32_t points, Rgb colour, bool bold, Align align)
{
    auto &font = Font(points, colour, bold);
    const std::string text = ToCp1252(utf8);
    const int32_t width = font.TextWidth(text);
    // x marks the left edge, the centre or the right edge of the text; the halving truncates, so
    // an odd-width centred text sits half a pixel left.
    if (align == Align::Centre)
        x -= width / 2;
    else if (align == Align::Right)
        x -= width;
    font.DrawText(m_canvas, x, y, text);
}

void Picture::Paste(Picture &other, int32_t x, int32_t y, float alpha)
{
    m_canvas.DrawImage(other.Pixels(), x, y, alpha);
}

installer::Status WriteTga(const installer::Image &image, const std::string &path)
{
    const int bytes = installer::BytesPerPixel(image.Format());
    if (bytes == 0 || !image.HasPixels())
        return installer::Status::Failure("no picture to write to \"" + path + "\"");
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // The 18-byte TGA header: image type 2 is uncompressed true colour, width and height are
    // little-endian 16-bit values, and byte 16 holds the bits per pixel.
    unsigned char header[18] = {};
    header[2] = 2;
    header[12] = static_cast<unsigned char>(image.Width() & 0xFF);
    header[13] = static_cast<unsigned char>(image.Width() >> 8);
    header[14] = static_cast<unsigned char>(image.Height() & 0xFF);
    header[15] = static_cast<unsigned char>(image.Height() >> 8);
    header[16] = static_cast<unsigned char>(bytes * 8);
    // With the descriptor's origin bits clear, readers take the first stored row as the bottom
    // one, which matches the buffer's bottom-up rows.
    header[17] = bytes == 4 ? 8 : 0; // alpha bits
    out.write(reinterpret_cast<const char *>(header), sizeof header);
    for (int32_t row = 0; row < image.Height(); ++row)
        out.write(reinterpret_cast<const char *>(image.PixelAddress(0, row)), image.Width() * bytes);
    out.close();
    if (!out)
        return installer::Status::Failure("cannot write \"" + path + "\"");
    return installer::Status::Ok();
}

std::optional<std::string> EncodePng(const installer::Image &image)
{
    if (image.Format() != installer::kFormatBGR24 || !image.HasPixels())
        return std::nullopt;
    std::string bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back to this setjmp, which then frees the structures and
    // gives no result.
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return std::nullopt;
    }
    png_set_write_fn(
        png, &bytes,
        [](png_structp to, png_bytep data, png_size_t size) {
            static_cast<std::string *>(png_get_io_ptr(to))->append(reinterpret_cast<const char *>(data), size);
        },
        [](png_structp) {});
    png_set_IHDR(png, info, image.Width(), image.Height(), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The buffer holds blue, green, red, so libpng is told to swap into PNG's red, green, blue
    // order.
    png_set_bgr(png);
    png_write_info(png, info);
    // PNG stores the top row first, so the buffer's bottom-up rows are written from the last to
    // the first.
    for (int32_t row = image.Height() - 1; row >= 0; --row)
        png_write_row(png, const_cast<png_bytep>(image.PixelAddress(0, row)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

installer::Status WritePng(const installer::Image &image, const std::string &path)
{
    const std::optional<std::string> bytes = EncodePng(image);
    // Every encoding failure, including a libpng error, is reported with this one message.
    if (!bytes)
        return installer::Status::Failure("only 24-bit pictures are written as PNG");
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
    out.close();
    if (!out)
        return installer::Status::Failure("cannot write \"" + path + "\"");
    return installer::Status::Ok();
}

} // namespace sampledisk
