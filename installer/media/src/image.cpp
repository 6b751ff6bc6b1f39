/*
 * Holds BGR24 or BGRA32 pixel buffers with rows stored bottom-up, loads them from uncompressed TGA
 * files, and blends one image into another. Draw looks up a blend routine by source and
 * destination format in a fixed table. It trims the source rectangle to the source and intersects
 * the placement with the clip and the destination. It then hands the routine matching row
 * pointers. Only BGRA32 onto BGR24 (per-pixel alpha scaled by a constant) and BGR24 onto BGR24
 * (constant alpha) are filled in, and other pairs draw nothing. An image given a deferred file
 * loads its pixels the first time it is blitted from.
 */
#include "installer/image.h"

#include "files/wholefile.h"
#include "installer/mediapath.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace installer {

ColorRGBA ColorRGBA::FromBytes(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
{
    return {red / 256.0f, green / 256.0f, blue / 256.0f, alpha / 256.0f};
}

uint8_t ColorRGBA::ToByte(float component)
{
    return static_cast<uint8_t>(static_cast<int32_t>(component * 256.0f) & 0xFF);
}

// Unknown formats take 0 bytes a pixel, so Create with one gives no storage.
int BytesPerPixel(uint8_t format)
{
    switch (format) {
    case kFormatBGRA32:
        return 4;
    case kFormatBGR24:
        return 3;
    default:
        return 0;
    }
}

bool BlendConstantAlpha(const uint8_t *source, uint32_t sourceStride, float alpha, uint8_t *destination,
                        uint32_t destinationStride, float oneMinusAlpha, int32_t width, int32_t height)
{
    if (source == nullptr || destination == nullptr)
        return false;
    // Alpha becomes a fixed-point weight out of 256. Example: alpha 0.5 gives a = b = 128, so a
    // destination byte 200 under a source byte 100 becomes (200·128 + 100·128) >> 8 = 150. Alpha
    // 1.0 gives a = 256 and b = 0, which is a plain copy.
    const int32_t a = static_cast<int32_t>(alpha * 256.0f);
    const int32_t b = static_cast<int32_t>(oneMinusAlpha * 256.0f);
    // Both images are three bytes a pixel here, so a row is blended byte by byte.
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    for (int32_t row = 0; row < height; ++row) {
        const uint8_t *s = source + static_cast<size_t>(row) * sourceStride;
        uint8_t *d = destination + static_cast<size_t>(row) * destinationStride;
        for (size_t i = 0; i < rowBytes; ++i)
            d[i] = static_cast<uint8_t>(((d[i] * b + s[i] * a) >> 8) & 0xFF);
    }
    return true;
}

bool BlendPixelAlpha(const uint8_t *source, uint32_t sourceStride, float alpha, uint8_t *destination,
                     uint32_t destinationStride, float /*oneMinusAlpha*/, int32_t width, int32_t height)
{
    if (source == nullptr || destination == nullptr)
        return false;
    const int32_t a = static_cast<int32_t>(alpha * 256.0f);
    for (int32_t row = 0; row < height; ++row) {
        const uint8_t *s = source + static_cast<size_t>(row) * sourceStride;
        uint8_t *d = destination + static_cast<size_t>(row) * destinationStride;
        for (int32_t x = 0; x < width; ++x, s += 4, d += 3) {
            // The source's own alpha byte is scaled by the constant alpha. Example: alpha 1.0 and
            // source alpha 255 give p = 255, so a source byte 200 over a destination byte 0
            // becomes 199.
            const int32_t p = (s[3] * a) >> 8;
            for (int c = 0; c < 3; ++c) {
                const int32_t v = (d[c] * (256 - p) + s[c] * p) >> 8;
                d[c] = static_cast<uint8_t>(v > 255 ? 255 : v);
            }
        }
    }
    return true;
}

namespace {

using ConverterTable = std::array<std::array<BlitConverter, kFormatCount>, kFormatCount>;

// Every pair not set here stays null, which FindConverter reports as no converter.
constexpr ConverterTable MakeBlitTable()
{
    ConverterTable table{};
    table[kFormatBGRA32][kFormatBGR24] = &BlendPixelAlpha;
    table[kFormatBGR24][kFormatBGR24] = &BlendConstantAlpha;
    return table;
}

constexpr ConverterTable kBlitTable = MakeBlitTable();

Rect Intersect(const Rect &a, const Rect &b)
{
    // Edges are computed in 64 bits so that x plus width cannot overflow. No overlap yields a
    // default, empty Rect.
    const int64_t left = std::max<int64_t>(a.x, b.x);
    const int64_t top = std::max<int64_t>(a.y, b.y);
    const int64_t right = std::min<int64_t>(int64_t{a.x} + a.width, int64_t{b.x} + b.width);
    const int64_t bottom = std::min<int64_t>(int64_t{a.y} + a.height, int64_t{b.y} + b.height);
    if (right <= left || bottom <= top)
        return {};
    return {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
            static_cast<int32_t>(bottom - top)};
}

uint16_t ReadLe16(const unsigned char *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

} // namespace

BlitConverter FindConverter(uint8_t sourceFormat, uint8_t destinationFormat)
{
    if (sourceFormat >= kFormatCount || destinationFormat >= kFormatCount)
        return nullptr;
    return kBlitTable[sourceFormat][destinationFormat];
}

Image::~Image() = default;

void Image::Create(uint16_t width, uint16_t height, uint8_t format, bool alignedRows)
{
    const uint32_t bytes = static_cast<uint32_t>(BytesPerPixel(format));
    m_width = width;
    m_height = height;
    m_format = format;
    // Aligned rows are padded to a multiple of 4 bytes. Example: 5 BGR24 pixels take 15 bytes, so
    // the stride is 4·((120+31)/32) = 16.
    m_stride = alignedRows ? 4 * ((width * bytes * 8 + 31) / 32) : width * bytes;
    const size_t size = static_cast<size_t>(m_stride) * height;
    // Storage is reallocated and zeroed only when the size changes; otherwise the old pixels
    // remain until Clear.
    if (size != m_pixels.size())
        m_pixels.assign(size, 0);
}

void Image::Clear() { std::fill(m_pixels.begin(), m_pixels.end(), uint8_t{0}); }

uint8_t *Image::PixelAddress(int32_t x, int32_t row)
{
    if (m_pixels.empty())
        return nullptr;
    // Row counts storage rows, which Draw and Present treat as bottom-up. No bounds are checked.
    return m_pixels.data() + static_cast<ptrdiff_t>(row) * m_stride + static_cast<ptrdiff_t>(x) * BytesPerPixel(m_format);
}

const uint8_t *Image::PixelAddress(int32_t x, int32_t row) const
{
    return const_cast<Image *>(this)->PixelAddress(x, row);
}

bool Image::SetFile(const std::string &fileName, bool deferred)
{
    m_fileName = fileName;
    // A deferred image only records the name, and EnsureLoaded reads the file when the image is
    // first drawn.
    if (deferred)
        return true;
    return LoadTga(fileName);
}

void Image::EnsureLoaded()
{
    // A failed load leaves the pixels empty, so each later draw tries the file again.
    if (m_pixels.empty() && !m_fileName.empty())
        (void)LoadTga(m_fileName);
}

bool Image::LoadTga(const std::string &fileName)
{
    // A disk's picture: a link, a named pipe or a device in its place is not drawn.
    std::string file;
    if (files::ReadPlainFile(LocalPath(fileName), kMaxTgaBytes, file))
        return false;
    constexpr size_t kHeader = 18;
    if (file.size() < kHeader)
        return false;
    const auto *header = reinterpret_cast<const unsigned char *>(file.data());
    const uint8_t colourMapType = header[1];
    const uint8_t imageType = header[2];
    const uint16_t width = ReadLe16(header + 12);
    const uint16_t height = ReadLe16(header + 14);
    const uint8_t depth = header[16];
    // Only uncompressed true-colour (type 2) or grey (type 3) images without a colour map, at 24
    // or 32 bits, are accepted.
    if (colourMapType != 0 || (imageType != 2 && imageType != 3) || (depth != 32 && depth != 24))
        return false;
    if (width == 0 || height == 0)
        return false;
    // The header's size is checked against the file before anything is allocated: a header that
    // lies must neither leave pixels unset nor make us allocate what the file does not hold.
    const size_t needed = static_cast<size_t>(width) * height * (depth / 8);
    // Example: a 100 by 50 image at 32 bits needs 20000 bytes after the header; a shorter file is
    // refused.
    if (file.size() - kHeader < needed)
        return false;
    std::vector<uint8_t> pixels(file.begin() + kHeader, file.begin() + static_cast<std::ptrdiff_t>(kHeader + needed));
    m_width = width;
    m_height = height;
    m_format = depth == 32 ? kFormatBGRA32 : kFormatBGR24;
    // Loaded rows are packed without padding, unlike the aligned rows Create can make.
    m_stride = static_cast<uint32_t>(width) * (depth / 8);
    m_pixels = std::move(pixels);
    return true;
}

bool Image::Blit(Image &source, int32_t x, int32_t y, float alpha, const Rect &clip)
{
    source.EnsureLoaded();
    return Draw(source, x, y, {0, 0, source.Width(), source.Height()}, alpha, clip);
}

bool Image::BlitRect(Image &source, int32_t x, int32_t y, const Rect &sourceRect, float alpha, const Rect &clip)
{
    source.EnsureLoaded();
    return Draw(source, x, y, sourceRect, alpha, clip);
}

bool Image::Draw(Image &source, int32_t x, int32_t y, Rect r, float alpha, const Rect &clip)
{
    const BlitConverter converter = FindConverter(source.Format(), m_format);
    if (converter == nullptr)
        return false;

    // A source rectangle reaching outside the source is cut to it, the placement moving with the
    // cut, so that no pixel is read from outside the source's storage.
    if (r.x < 0) {
        x -= r.x;
        r.width += r.x;
        r.x = 0;
    }
    if (r.y < 0) {
        r.height += r.y;
        r.y = 0;
    }
    if (int64_t{r.x} + r.width > source.Width())
        r.width = source.Width() - r.x;
    // Source rows are stored bottom-up. Cutting a negative r.y therefore removes bottom rows and
    // leaves the top at y. Rows beyond the source's height lie at the top, and cutting them moves
    // the placement down by as many rows.
    if (int64_t{r.y} + r.height > source.Height()) {
        const int32_t topCut = r.y + r.height - source.Height();
        r.height -= topCut;
        y += topCut;
    }
    if (r.width <= 0 || r.height <= 0)
        return true;

    // The clip is kept inside this image as well, whatever the caller passed.
    const Rect bounds = Intersect(clip, {0, 0, m_width, m_height});
    const Rect area = Intersect({x, y, r.width, r.height}, bounds);
    if (area.width <= 0 || area.height <= 0)
        return true;
    // leftCut and topCut are how much of the placed rectangle the clip removed on the left and
    // top. bottomCut, derived from them, is the number of storage rows skipped at the source's
    // bottom. Example: a 10-row source at y -3 in a 100-row destination gives area.y 0, height 7,
    // topCut 3 and bottomCut 0.
    const int32_t leftCut = area.x - x;
    const int32_t topCut = area.y - y;
    const int32_t bottomCut = r.height - topCut - area.height;

    // The destination area is top-down, so its lowest row sits at storage row m_height - area.y -
    // area.height.
    uint8_t *destination = PixelAddress(area.x, m_height - area.y - area.height);
    const uint8_t *start = source.PixelAddress(r.x + leftCut, r.y + bottomCut);
    (void)converter(start, source.Stride(), alpha, destination, m_stride, 1.0f - alpha, area.width, area.height);
    return true;
}

} // namespace installer
