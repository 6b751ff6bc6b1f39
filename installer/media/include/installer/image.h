// Pixel images of the installer: the uncompressed TGA loader, the blend converters by source and
// destination format, and the two clipped blits that draw one image into another.
//
// Rows are stored bottom-up (row 0 is the picture's bottom row), as in an uncompressed TGA file
// with the default origin. Blit positions and clip rectangles are top-down: y is the distance from
// the destination's top edge to the top of the drawn area.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace installer {

struct Rect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    friend bool operator==(const Rect &, const Rect &) = default;
};

// Components are byte / 256, so 255 is 255/256 and ToByte() gives back the byte it was made from.
struct ColorRGBA {
    float red = 0;
    float green = 0;
    float blue = 0;
    float alpha = 0;

    static ColorRGBA FromBytes(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);
    // The low 8 bits of component × 256, truncated.
    static uint8_t ToByte(float component);
};

// Pixel format codes: the indices of the converter table.
inline constexpr uint8_t kFormatNone = 0;
inline constexpr uint8_t kFormatBGRA32 = 4; // blue, green, red, alpha (255 opaque)
inline constexpr uint8_t kFormatBGR24 = 5;  // blue, green, red
inline constexpr uint8_t kFormatCount = 8;

int BytesPerPixel(uint8_t format); // 0 for a format without pixels

// A converter blends `width` × `height` pixels; the start addresses are those of the bottom-left
// pixel of each area and rows go upward in memory, one stride each. False when an address is null.
using BlitConverter = bool (*)(const uint8_t *source, uint32_t sourceStride, float alpha, uint8_t *destination,
                               uint32_t destinationStride, float oneMinusAlpha, int32_t width, int32_t height);

// The converter for a pair of formats, or null when that pair cannot be drawn.
BlitConverter FindConverter(uint8_t sourceFormat, uint8_t destinationFormat);

// 24-bit onto 24-bit: every byte becomes (destination × b + source × a) >> 8 with a = alpha × 256
// and b = (1 − alpha) × 256, truncated once per call.
bool BlendConstantAlpha(const uint8_t *source, uint32_t sourceStride, float alpha, uint8_t *destination,
                        uint32_t destinationStride, float oneMinusAlpha, int32_t width, int32_t height);
// 32-bit onto 24-bit: p = (source alpha × A) >> 8 with A = alpha × 256; each colour becomes
// (destination × (256 − p) + source × p) >> 8, at most 255.
bool BlendPixelAlpha(const uint8_t *source, uint32_t sourceStride, float alpha, uint8_t *destination,
                     uint32_t destinationStride, float oneMinusAlpha, int32_t width, int32_t height);

class Image {
public:
    Image() = default;
    virtual ~Image();
    Image(const Image &) = default;
    Image &operator=(const Image &) = default;
    Image(Image &&) noexcept = default;
    Image &operator=(Image &&) noexcept = default;

    uint16_t Width() const { return m_width; }
    uint16_t Height() const { return m_height; }
    // Bytes per row. Wider than 16 bits, so that a wide 32-bit picture cannot wrap it.
    uint32_t Stride() const { return m_stride; }
    uint8_t Format() const { return m_format; }
    bool HasPixels() const { return !m_pixels.empty(); }
    const std::string &FileName() const { return m_fileName; }

    // Sets size and format. Aligned rows are a whole number of 32-bit words. The storage is replaced
    // only when its byte count changes; otherwise the old pixels stay.
    void Create(uint16_t width, uint16_t height, uint8_t format, bool alignedRows);
    void Clear();

    // Pixel (x, row), row counted from the bottom; null when the image has no pixels.
    uint8_t *PixelAddress(int32_t x, int32_t row);
    const uint8_t *PixelAddress(int32_t x, int32_t row) const;

    // Not deferred: loads the file now and gives the load's result. Deferred: true; the first draw
    // loads it.
    bool SetFile(const std::string &fileName, bool deferred);
    // Loads the named file when there are no pixels yet.
    void EnsureLoaded();

    // Loads an uncompressed 24- or 32-bit TGA (types 2 and 3, no colour map). The pixels must start
    // at byte 18: an image-id field is not skipped, and the origin bits are not looked at, so the
    // file is taken as stored bottom row first. A file that is missing, of another kind, empty,
    // shorter than its header says, larger than kMaxTgaBytes or no plain file (a link, a named pipe,
    // a device) is refused: false, and the image stays as it was.
    bool LoadTga(const std::string &fileName);
    // A screen's picture is a few hundred kilobytes; this holds 4096 by 4096 pixels of 32 bits.
    static constexpr uint64_t kMaxTgaBytes = (64u << 20) + 18;

    // Draws the whole source with its top-left corner at (x, y), through the clip rectangle.
    // False when the pair of formats has no converter; true otherwise, also when nothing is drawn.
    bool Blit(Image &source, int32_t x, int32_t y, float alpha, const Rect &clip);
    // Draws the part `sourceRect` of the source: its x and y are the column and stored row of its
    // bottom-left pixel.
    bool BlitRect(Image &source, int32_t x, int32_t y, const Rect &sourceRect, float alpha, const Rect &clip);

private:
    bool Draw(Image &source, int32_t x, int32_t y, Rect sourceRect, float alpha, const Rect &clip);

    uint16_t m_width = 0;
    uint16_t m_height = 0;
    uint32_t m_stride = 0;
    uint8_t m_format = kFormatNone;
    std::vector<uint8_t> m_pixels;
    std::string m_fileName;
};

} // namespace installer
