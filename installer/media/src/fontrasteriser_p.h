// One installed font at one pixel size, found through fontconfig and rendered with FreeType.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace installer {

struct RasterGlyph {
    int32_t advance = 0; // pixels
    int32_t left = 0;    // from the pen to the bitmap's left edge
    int32_t top = 0;     // from the baseline up to the bitmap's top row
    int32_t width = 0;
    int32_t rows = 0;
    std::vector<uint8_t> coverage; // width × rows, 0 to 255, top row first
};

class FontRasteriser {
public:
    // The installed font that best matches the face for the character set; null when none opens.
    static std::unique_ptr<FontRasteriser> Open(const std::string &face, int32_t pixelHeight, bool bold, int charset);
    ~FontRasteriser();
    FontRasteriser(const FontRasteriser &) = delete;
    FontRasteriser &operator=(const FontRasteriser &) = delete;

    int32_t Ascent() const;
    int32_t Descent() const; // positive: pixels below the baseline
    const std::string &File() const;
    RasterGlyph Render(char32_t character);

private:
    struct Private;
    explicit FontRasteriser(std::unique_ptr<Private> d);
    std::unique_ptr<Private> d;
};

} // namespace installer
