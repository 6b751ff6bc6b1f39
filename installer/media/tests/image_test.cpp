/*
 * Tests Image. LoadTga reads uncompressed 24- and 32-bit TGA files into BGR24 or BGRA32 storage,
 * and SetFile can put loading off until the first draw. Create lays out rows, rounding the stride
 * up when asked. Blit and BlitRect clip a source against a rectangle and the destination, then
 * blend it through the converter FindConverter picks for the two formats. BlendConstantAlpha and
 * BlendPixelAlpha are those converters and use integer weights out of 256. Grid24 and ReadGrid let
 * a test write and read pixels top-down while the image stores its rows bottom-up.
 */
#include "installer/image.h"

#include "testsupport/tempdir.h"
#include "tgafile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace installer {
namespace {

using test::Numbered;
using test::TgaBytes;
using test::TgaHeader;

// The raw stored bytes, padding included and bottom row first; empty for an image with no pixels.
std::vector<uint8_t> Pixels(const Image &image)
{
    if (!image.HasPixels())
        return {};
    const uint8_t *start = image.PixelAddress(0, 0);
    return {start, start + static_cast<size_t>(image.Stride()) * image.Height()};
}

// A 24-bit image from a top-down grid: every byte of a pixel holds its grid value.
Image Grid24(const std::vector<std::vector<uint8_t>> &rows)
{
    Image image;
    // The width comes from the first row, so every row must be as long.
    image.Create(static_cast<uint16_t>(rows[0].size()), static_cast<uint16_t>(rows.size()), kFormatBGR24, false);
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t x = 0; x < rows[r].size(); ++x) {
            // Top-down row r goes to stored row height - 1 - r.
            uint8_t *p = image.PixelAddress(static_cast<int32_t>(x), static_cast<int32_t>(rows.size() - 1 - r));
            p[0] = p[1] = p[2] = rows[r][x];
        }
    return image;
}

// The blue bytes, top-down.
std::vector<std::vector<uint8_t>> ReadGrid(const Image &image)
{
    std::vector<std::vector<uint8_t>> rows(image.Height(), std::vector<uint8_t>(image.Width()));
    for (int32_t r = 0; r < image.Height(); ++r)
        for (int32_t x = 0; x < image.Width(); ++x)
            rows[r][x] = image.PixelAddress(x, image.Height() - 1 - r)[0];
    return rows;
}

struct LoadCase {
    const char *name;
    TgaHeader header;
    uint8_t format;
    uint32_t stride;
};

TEST(TgaLoader, LoadsEachSupportedKindAsStored)
{
    // The stride is width × bytes per pixel with no padding (3 × 3 = 9, 3 × 4 = 12). Types 2 and 3
    // load alike, and the bytes come out exactly as in the file.
    const LoadCase cases[] = {
        {"true colour 24", {.imageType = 2, .width = 3, .height = 2, .depth = 24}, kFormatBGR24, 9},
        {"true colour 32", {.imageType = 2, .width = 3, .height = 2, .depth = 32}, kFormatBGRA32, 12},
        {"black and white 24", {.imageType = 3, .width = 2, .height = 2, .depth = 24}, kFormatBGR24, 6},
        {"black and white 32", {.imageType = 3, .width = 1, .height = 3, .depth = 32}, kFormatBGRA32, 4},
        // The origin bits are not looked at: a top-left file keeps its stored order (shown upside down).
        {"top-left origin", {.imageType = 2, .width = 2, .height = 2, .depth = 24, .descriptor = 0x20}, kFormatBGR24, 6},
    };
    testsupport::TempDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // width × height × depth / 8, for example 3 × 2 × 24 / 8 = 18 bytes.
        const auto payload = Numbered(static_cast<size_t>(c.header.width) * c.header.height * c.header.depth / 8);
        // Bytes after the pixels (a TGA footer) are ignored.
        const auto path = dir.Write("a.tga", TgaBytes(c.header, payload) + "TRUEVISION-XFILE.");
        Image image;
        ASSERT_TRUE(image.LoadTga(path));
        EXPECT_EQ(image.Format(), c.format);
        EXPECT_EQ(image.Width(), c.header.width);
        EXPECT_EQ(image.Height(), c.header.height);
        EXPECT_EQ(image.Stride(), c.stride);
        EXPECT_EQ(Pixels(image), payload);
    }
}

TEST(TgaLoader, ImageIdIsNotSkipped)
{
    testsupport::TempDir dir;
    // Two id bytes (0xAA 0xBB) in front of the pixels: they are read as the first pixel bytes.
    std::vector<uint8_t> payload = {0xAA, 0xBB};
    const auto pixels = Numbered(12);
    payload.insert(payload.end(), pixels.begin(), pixels.end());
    const auto path = dir.Write("id.tga", TgaBytes({.idLength = 2, .width = 2, .height = 2, .depth = 24}, payload));
    Image image;
    ASSERT_TRUE(image.LoadTga(path));
    // The image takes the first 12 bytes after the header, the two id bytes among them, so the
    // last two pixel bytes are never read.
    EXPECT_EQ(Pixels(image), std::vector<uint8_t>(payload.begin(), payload.begin() + 12));
}

TEST(TgaLoader, RefusesOtherKindsAndBrokenFilesLeavingTheImageAsItWas)
{
    struct Case {
        const char *name;
        std::string bytes;
    };
    // The header that lies asks for 65535 × 65535 × 4 bytes but supplies 64. The cut header is 17
    // bytes, one short of the 18-byte TGA header. A width of 0 is refused as well.
    const Case cases[] = {
        {"colour-mapped", TgaBytes({.colourMapType = 1, .imageType = 1, .width = 2, .height = 2, .depth = 24}, Numbered(12))},
        {"run-length compressed", TgaBytes({.imageType = 10, .width = 2, .height = 2, .depth = 24}, Numbered(12))},
        {"16-bit", TgaBytes({.imageType = 2, .width = 2, .height = 2, .depth = 16}, Numbered(8))},
        {"8-bit grey", TgaBytes({.imageType = 3, .width = 2, .height = 2, .depth = 8}, Numbered(4))},
        {"truncated pixels", TgaBytes({.imageType = 2, .width = 2, .height = 2, .depth = 24}, Numbered(11))},
        {"header lies about its size", TgaBytes({.imageType = 2, .width = 65535, .height = 65535, .depth = 32}, Numbered(64))},
        {"header cut short", TgaBytes({.imageType = 2, .width = 2, .height = 2, .depth = 24}, {}).substr(0, 17)},
        {"empty file", ""},
        {"no pixels", TgaBytes({.imageType = 2, .width = 0, .height = 5, .depth = 24}, {})},
    };
    testsupport::TempDir dir;
    const auto good = dir.Write("good.tga", TgaBytes({.width = 1, .height = 1, .depth = 24}, {7, 8, 9}));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Image image;
        // Each case starts from a loaded one-pixel image, so a refused load can be seen to leave
        // format, width and pixels untouched.
        ASSERT_TRUE(image.LoadTga(good));
        EXPECT_FALSE(image.LoadTga(dir.Write("bad.tga", c.bytes)));
        EXPECT_EQ(image.Format(), kFormatBGR24);
        EXPECT_EQ(image.Width(), 1);
        EXPECT_EQ(Pixels(image), (std::vector<uint8_t>{7, 8, 9}));
    }
    Image image;
    // A file that cannot be opened is refused, and a fresh image stays kFormatNone.
    EXPECT_FALSE(image.LoadTga(dir / "missing.tga"));
    EXPECT_EQ(image.Format(), kFormatNone);
}

TEST(TgaLoader, DeferredFileLoadsAtTheFirstDrawAndIsTriedAgainWhileMissing)
{
    testsupport::TempDir dir;
    Image source;
    // With true, SetFile accepts a file that does not exist yet and loads nothing now.
    EXPECT_TRUE(source.SetFile(dir / "later.tga", true));
    EXPECT_FALSE(source.HasPixels());
    Image target = Grid24({{0, 0}});
    EXPECT_FALSE(target.Blit(source, 0, 0, 1.0f, {0, 0, 2, 1})); // nothing to draw: no converter for format 0
    dir.Write("later.tga", TgaBytes({.width = 1, .height = 1, .depth = 24}, {5, 5, 5}));
    // This Blit finds the file, loads it and places its pixel at x 1.
    EXPECT_TRUE(target.Blit(source, 1, 0, 1.0f, {0, 0, 2, 1}));
    EXPECT_EQ(ReadGrid(target), (std::vector<std::vector<uint8_t>>{{0, 5}}));
    // With false the file is needed at once, and a missing one returns false.
    EXPECT_FALSE(source.SetFile(dir / "missing.tga", false));
}

TEST(Image, CreateAlignsRowsAndKeepsStorageOfTheSameSize)
{
    Image image;
    // Without alignment 3 × 3 gives 9; with alignment the stride rounds up to 12.
    image.Create(3, 2, kFormatBGR24, false);
    EXPECT_EQ(image.Stride(), 9u);
    image.Create(3, 2, kFormatBGR24, true);
    EXPECT_EQ(image.Stride(), 12u);

    Image kept;
    kept.Create(4, 2, kFormatBGRA32, false);
    kept.PixelAddress(3, 1)[3] = 0x5A;
    const auto before = Pixels(kept);
    // 4 × 2 and 2 × 4 in BGRA32 both need 32 bytes, so the storage and its bytes are kept and only
    // the stride changes, to 8.
    kept.Create(2, 4, kFormatBGRA32, false);
    EXPECT_EQ(kept.Stride(), 8u);
    EXPECT_EQ(Pixels(kept), before);
    // Clear zeroes all 32 bytes.
    kept.Clear();
    EXPECT_EQ(Pixels(kept), std::vector<uint8_t>(32, 0));
}

TEST(ColorRGBA, BytesRoundTrip)
{
    const auto colour = ColorRGBA::FromBytes(255, 128, 0, 255);
    // FromBytes divides by 256, so 255 becomes 255/256 and ToByte brings it back to 255.
    EXPECT_FLOAT_EQ(colour.red, 255.0f / 256.0f);
    EXPECT_EQ(ColorRGBA::ToByte(colour.red), 255);
    EXPECT_EQ(ColorRGBA::ToByte(colour.green), 128);
    EXPECT_EQ(ColorRGBA::ToByte(colour.blue), 0);
    EXPECT_EQ(ColorRGBA::ToByte(colour.alpha), 255);
    EXPECT_EQ(ColorRGBA::ToByte(1.0f), 0); // 256: only the low 8 bits are kept
}

TEST(Blend, ConstantAlphaTable)
{
    struct Case {
        uint8_t destination, source;
        float alpha;
        uint8_t expected;
    };
    // The results match (d × b + s × a) >> 8, truncated, with a and b the two alphas times 256.
    // For example, 0.5 gives (100 × 128 + 201 × 128) >> 8 = 150.
    const Case cases[] = {
        {10, 200, 1.0f, 200},     // a = 256, b = 0: an exact copy
        {100, 201, 0.5f, 150},    // the mean without its fraction
        {200, 255, 0.001f, 199},  // a = 0, b = 255: a faint draw still darkens
        {0, 255, 0.25f, 63},      // a = 64
        {255, 0, 0.75f, 63},      // b = 64
        {77, 13, 0.0f, 77},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.destination) << " " << int(c.source) << " " << c.alpha);
        uint8_t destination[3] = {c.destination, c.destination, c.destination};
        const uint8_t source[3] = {c.source, c.source, c.source};
        ASSERT_TRUE(BlendConstantAlpha(source, 3, c.alpha, destination, 3, 1.0f - c.alpha, 1, 1));
        EXPECT_EQ(destination[0], c.expected);
        EXPECT_EQ(destination[2], c.expected);
    }
}

TEST(Blend, PixelAlphaTable)
{
    struct Case {
        uint8_t destination, source, sourceAlpha;
        float alpha;
        uint8_t expected;
    };
    // These match A = alpha × 256, p = (sourceAlpha × A) >> 8 and (d × (256 - p) + s × p) >> 8.
    // Opaque white over black gives (255 × 255) >> 8 = 254.
    const Case cases[] = {
        {90, 255, 0, 1.0f, 90},     // a transparent pixel leaves the destination
        {0, 255, 255, 1.0f, 254},   // p = 255, not 256: opaque white over black is 254
        {100, 200, 128, 1.0f, 150}, // p = 128
        {0, 255, 255, 0.5f, 126},   // A = 128, p = 127
        {255, 255, 255, 1.0f, 255},
        {40, 240, 255, 0.0f, 40},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.destination) << " " << int(c.source) << " " << int(c.sourceAlpha));
        uint8_t destination[3] = {c.destination, c.destination, c.destination};
        const uint8_t source[4] = {c.source, c.source, c.source, c.sourceAlpha};
        ASSERT_TRUE(BlendPixelAlpha(source, 4, c.alpha, destination, 3, 0.0f, 1, 1));
        EXPECT_EQ(destination[1], c.expected);
    }
}

TEST(Blend, NullAddressIsRefusedAndEmptyAreaIsNothing)
{
    uint8_t pixel[4] = {1, 2, 3, 4};
    // A null source or destination returns false, while an area of width 0 draws nothing and
    // returns true.
    EXPECT_FALSE(BlendConstantAlpha(nullptr, 3, 1.0f, pixel, 3, 0.0f, 1, 1));
    EXPECT_FALSE(BlendPixelAlpha(pixel, 4, 1.0f, nullptr, 3, 0.0f, 1, 1));
    EXPECT_TRUE(BlendConstantAlpha(pixel, 3, 1.0f, pixel, 3, 0.0f, 0, 5));
    // A 24-bit source has no converter into a 32-bit destination, a 32-bit source blends into a
    // 24-bit one pixel by pixel, and format 200 finds none.
    EXPECT_EQ(FindConverter(kFormatBGR24, kFormatBGRA32), nullptr);
    EXPECT_EQ(FindConverter(kFormatBGRA32, kFormatBGR24), &BlendPixelAlpha);
    EXPECT_EQ(FindConverter(200, kFormatBGR24), nullptr);
}

using Rows = std::vector<std::vector<uint8_t>>;

TEST(Blit, ClipsTable)
{
    // Source pixels numbered top-down; the destination 4 × 3 is zero.
    const Rows source2x2 = {{1, 2}, {3, 4}};
    const Rows source6x5 = {{11, 12, 13, 14, 15, 16},
                            {21, 22, 23, 24, 25, 26},
                            {31, 32, 33, 34, 35, 36},
                            {41, 42, 43, 44, 45, 46},
                            {51, 52, 53, 54, 55, 56}};
    struct Case {
        const char *name;
        const Rows &source;
        int32_t x, y;
        Rect clip;
        Rows expected;
    };
    const Rect whole{0, 0, 4, 3};
    // Top-down destination pixel (x, y) takes source pixel (x - c.x, y - c.y), so with the source
    // at -1, -1 the top-left shows 22. The clip, also top-down, then keeps only its own rectangle.
    const Case cases[] = {
        {"inside", source2x2, 1, 1, whole, {{0, 0, 0, 0}, {0, 1, 2, 0}, {0, 3, 4, 0}}},
        {"negative x", source2x2, -1, 0, whole, {{2, 0, 0, 0}, {4, 0, 0, 0}, {0, 0, 0, 0}}},
        {"negative y", source2x2, 0, -1, whole, {{3, 4, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
        {"out right and bottom", source2x2, 3, 2, whole, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}}},
        {"out on all sides", source6x5, -1, -1, whole, {{22, 23, 24, 25}, {32, 33, 34, 35}, {42, 43, 44, 45}}},
        {"wholly outside", source2x2, 4, 0, whole, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
        {"inner clip", source6x5, -1, -1, {1, 1, 2, 1}, {{0, 0, 0, 0}, {0, 33, 34, 0}, {0, 0, 0, 0}}},
        // A clip larger than the destination is kept inside it.
        {"clip beyond the destination", source6x5, -2, -2, {-5, -5, 50, 50}, {{33, 34, 35, 36}, {43, 44, 45, 46}, {53, 54, 55, 56}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Image source = Grid24(c.source);
        Image destination = Grid24({{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}});
        // Blit returns true even when clipping leaves nothing to draw, as in the wholly outside
        // case.
        EXPECT_TRUE(destination.Blit(source, c.x, c.y, 1.0f, c.clip));
        EXPECT_EQ(ReadGrid(destination), c.expected);
    }
}

TEST(Blit, RectTakesStoredRowsAndClips)
{
    const Rows source = {{11, 12, 13}, {21, 22, 23}, {31, 32, 33}};
    struct Case {
        const char *name;
        Rect sourceRect;
        int32_t x, y;
        Rect clip;
        Rows expected;
    };
    const Rect whole{0, 0, 3, 2};
    const Case cases[] = {
        // Stored row 0 is the bottom row (31 32 33): the rectangle (1, 0, 2, 2) is 22 23 over 32 33.
        {"bottom right part", {1, 0, 2, 2}, 0, 0, whole, {{22, 23, 0}, {32, 33, 0}}},
        {"top row", {0, 2, 3, 1}, 0, 1, whole, {{0, 0, 0}, {11, 12, 13}}},
        {"cut at the top", {1, 0, 2, 2}, 1, -1, whole, {{0, 32, 33}, {0, 0, 0}}},
        {"cut at the bottom", {1, 0, 2, 2}, 0, 1, whole, {{0, 0, 0}, {22, 23, 0}}},
        {"cut on the left", {0, 1, 3, 2}, -2, 0, whole, {{13, 0, 0}, {23, 0, 0}}},
        // A rectangle reaching outside the source draws only the part inside it, in its place.
        {"beyond the source", {2, 1, 5, 5}, 0, 0, whole, {{0, 0, 0}, {0, 0, 0}}},
        {"left of the source", {-1, 0, 2, 1}, 0, 1, whole, {{0, 0, 0}, {0, 31, 0}}},
    };
    // The source rectangle is in stored rows, but x and y place it top-down. In the
    // left-of-the-source case only x 0 of stored row 0 (31) exists, and it lands one pixel right,
    // at destination x 1.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Image sourceImage = Grid24(source);
        Image destination = Grid24({{0, 0, 0}, {0, 0, 0}});
        EXPECT_TRUE(destination.BlitRect(sourceImage, c.x, c.y, c.sourceRect, 1.0f, c.clip));
        EXPECT_EQ(ReadGrid(destination), c.expected);
    }
}

TEST(Blit, PairWithoutConverterDrawsNothing)
{
    Image source = Grid24({{9}});
    Image destination;
    destination.Create(1, 1, kFormatBGRA32, false);
    // No converter exists from BGR24 to BGRA32, so Blit returns false and the zeroed destination
    // stays as it was.
    EXPECT_FALSE(destination.Blit(source, 0, 0, 1.0f, {0, 0, 1, 1}));
    EXPECT_EQ(Pixels(destination), std::vector<uint8_t>(4, 0));
}

TEST(Blit, TransparentPixelsOfA32BitSourceLeaveTheDestination)
{
    Image source;
    source.Create(2, 1, kFormatBGRA32, false);
    uint8_t *p = source.PixelAddress(0, 0);
    const uint8_t pixels[8] = {200, 200, 200, 0, 200, 200, 200, 255};
    std::copy(pixels, pixels + 8, p);
    Image destination = Grid24({{50, 50}});
    EXPECT_TRUE(destination.Blit(source, 0, 0, 1.0f, {0, 0, 2, 1}));
    // Alpha 0 leaves 50. Alpha 255 gives p = 255, so (50 × 1 + 200 × 255) >> 8 = 199.
    EXPECT_EQ(ReadGrid(destination), (Rows{{50, (50 * 1 + 200 * 255) >> 8}}));
}

} // namespace
} // namespace installer
