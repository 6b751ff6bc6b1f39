/*
 * Finds an installed scalable font with fontconfig and renders single characters from it with
 * FreeType into 8-bit coverage bitmaps. MatchFont asks for the requested face and, for a
 * double-byte charset, adds that script's language and a CJK family. It adds DejaVu Sans last.
 * Open then loads the matched file at the requested em height. Private owns the FreeType library
 * and face, and each Render overwrites the face's one glyph slot before copying the result out.
 */
#include "fontrasteriser_p.h"

#include "installer/codepage.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <optional>

namespace installer {

namespace {

// Fonts that cover a double-byte character set's script, and the language fontconfig should cover.
const char *LanguageOf(int charset)
{
    switch (charset) {
    case 128:
        return "ja";
    case 129:
    case 130:
        return "ko";
    case 134:
        return "zh-cn";
    case 136:
        return "zh-tw";
    default:
        return nullptr;
    }
}

struct MatchedFont {
    std::string file;
    int index = 0;
    bool embolden = false;
};

std::optional<MatchedFont> MatchFont(const std::string &face, bool bold, int charset)
{
    if (!FcInit())
        return std::nullopt;
    FcPattern *pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(face.c_str()));
    // A language in the pattern makes fontconfig prefer fonts that cover that script, even when
    // the named families are absent.
    const char *language = LanguageOf(charset);
    if (language != nullptr) {
        FcLangSet *languages = FcLangSetCreate();
        FcLangSetAdd(languages, reinterpret_cast<const FcChar8 *>(language));
        FcPatternAddLangSet(pattern, FC_LANG, languages);
        FcLangSetDestroy(languages);
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>("WenQuanYi Micro Hei"));
    }
    // The Windows faces the screens ask for are seldom installed: DejaVu Sans stands in for them.
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>("DejaVu Sans"));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Both substitution steps must run before FcFontMatch, so that configured aliases and default
    // values complete the pattern.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern *match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr)
        return std::nullopt;
    MatchedFont font;
    FcChar8 *file = nullptr;
    // The file string points into match, so it is copied before match is destroyed.
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr)
        font.file = reinterpret_cast<const char *>(file);
    // A missing index leaves 0, the first face in the file.
    FcPatternGetInteger(match, FC_INDEX, 0, &font.index);
    FcBool embolden = FcFalse;
    if (FcPatternGetBool(match, FC_EMBOLDEN, 0, &embolden) == FcResultMatch)
        font.embolden = embolden == FcTrue;
    FcPatternDestroy(match);
    if (font.file.empty())
        return std::nullopt;
    return font;
}

} // namespace

struct FontRasteriser::Private {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::string file;
    bool embolden = false;

    // The face is freed before the library it was created from.
    ~Private()
    {
        if (face != nullptr)
            FT_Done_Face(face);
        if (library != nullptr)
            FT_Done_FreeType(library);
    }
};

FontRasteriser::FontRasteriser(std::unique_ptr<Private> p) : d(std::move(p)) {}
FontRasteriser::~FontRasteriser() = default;

std::unique_ptr<FontRasteriser> FontRasteriser::Open(const std::string &face, int32_t pixelHeight, bool bold,
                                                     int charset)
{
    // An empty face name or a non-positive height opens nothing.
    if (face.empty() || pixelHeight <= 0)
        return nullptr;
    const auto matched = MatchFont(face, bold, charset);
    if (!matched)
        return nullptr;
    auto p = std::make_unique<Private>();
    // On each early return, p's destructor releases whatever was already created.
    if (FT_Init_FreeType(&p->library) != 0)
        return nullptr;
    if (FT_New_Face(p->library, matched->file.c_str(), matched->index, &p->face) != 0)
        return nullptr;
    // Character height, not cell height: the em square is this many pixels.
    if (FT_Set_Pixel_Sizes(p->face, 0, static_cast<FT_UInt>(pixelHeight)) != 0)
        return nullptr;
    p->file = matched->file;
    p->embolden = matched->embolden;
    return std::unique_ptr<FontRasteriser>(new FontRasteriser(std::move(p)));
}

// Metrics are 26.6 fixed point, and adding 63 before the shift rounds up. Example: an ascender of
// 1000 (15.625 px) gives 16.
int32_t FontRasteriser::Ascent() const { return static_cast<int32_t>((d->face->size->metrics.ascender + 63) >> 6); }

int32_t FontRasteriser::Descent() const
{
    // FreeType's descender is negative below the baseline, so it is negated before rounding up.
    return static_cast<int32_t>((-d->face->size->metrics.descender + 63) >> 6);
}

const std::string &FontRasteriser::File() const { return d->file; }

RasterGlyph FontRasteriser::Render(char32_t character)
{
    RasterGlyph glyph;
    // A character the font lacks gets index 0, so the font's missing-glyph shape is drawn.
    const FT_UInt index = FT_Get_Char_Index(d->face, character);
    if (FT_Load_Glyph(d->face, index, FT_LOAD_DEFAULT) != 0)
        return glyph;
    FT_GlyphSlot slot = d->face->glyph;
    if (d->embolden && slot->format == FT_GLYPH_FORMAT_OUTLINE)
        FT_Outline_Embolden(&slot->outline, d->face->size->metrics.y_ppem * 4); // y_ppem/16 px, in 26.6
    // Adding 32 rounds the 26.6 advance to the nearest pixel. Emboldening widens the outline by
    // y_ppem/16 pixels, so the advance grows by the same amount; for example, 1 pixel at 16 ppem.
    glyph.advance = static_cast<int32_t>((slot->advance.x + 32) >> 6);
    if (d->embolden)
        glyph.advance += static_cast<int32_t>(d->face->size->metrics.y_ppem / 16);
    // When rendering fails, the glyph keeps its advance but has no bitmap, so the pen still moves.
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
        return glyph;
    const FT_Bitmap &bitmap = slot->bitmap;
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    glyph.width = static_cast<int32_t>(bitmap.width);
    glyph.rows = static_cast<int32_t>(bitmap.rows);
    glyph.coverage.assign(static_cast<size_t>(glyph.width) * glyph.rows, 0);
    for (int32_t row = 0; row < glyph.rows; ++row) {
        // Pitch is the byte length of one bitmap row, which may exceed the width in pixels.
        const unsigned char *line = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
        for (int32_t x = 0; x < glyph.width; ++x) {
            uint8_t value = 0;
            // Monochrome bitmaps hold eight pixels per byte, leftmost in the high bit, and each
            // becomes 0 or 255. Pixel modes other than mono and gray leave coverage at 0.
            if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
                value = (line[x / 8] & (0x80 >> (x % 8))) ? 255 : 0;
            else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY)
                value = line[x];
            glyph.coverage[static_cast<size_t>(row) * glyph.width + x] = value;
        }
    }
    return glyph;
}

} // namespace installer
