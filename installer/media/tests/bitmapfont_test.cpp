/*
 * Tests BitmapFont, which builds an atlas image of character glyphs. Glyph gives each character's
 * rectangle in that atlas, TextWidth and DrawText walk a string through those rectangles, and
 * WrapText breaks a string into lines inside a rectangle and aligns them. Build reads the
 * process-wide charset set by SetFontCharset, so each test sets the charset before building.
 * WrapTest builds a monospaced font before each test so that expected widths are counts of
 * characters times one glyph width. The last test checks the face lookup through
 * FontRasteriser::Open.
 */
#include "installer/bitmapfont.h"

#include "fontrasteriser_p.h"
#include "installer/codepage.h"

#include <gtest/gtest.h>

#include <set>

namespace installer {
namespace {

// All four bytes differ, so the packed value the first test expects shows where each byte lands in
// a stored pixel.
const ColorRGBA kColour = ColorRGBA::FromBytes(211, 203, 192, 204);

// Builds with a character set and puts the program's back afterwards.
class FontTest : public testing::Test {
protected:
    // Runs after every test, even one stopped by a failed ASSERT, so a charset set in one test
    // does not reach the next.
    void TearDown() override { SetFontCharset(kEastEuropeCharset); }

    static void ExpectGlyphsInsideTheAtlas(const BitmapFont &font)
    {
        for (int code = 32; code <= 255; ++code) {
            // Failures inside the loop report the character code they happened at.
            SCOPED_TRACE(code);
            const Rect &g = font.Glyph(static_cast<uint8_t>(code));
            EXPECT_GE(g.x, 0);
            EXPECT_GE(g.y, 0);
            EXPECT_LE(g.x + g.width, font.Width());
            EXPECT_LE(g.y + g.height, font.Height());
        }
    }
};

TEST_F(FontTest, AtlasHoldsEveryCharacterOnePixelApart)
{
    SetFontCharset(kAnsiCharset);
    BitmapFont font;
    // The ASSERT stops the test if Build fails, so no later check reads an atlas that was never
    // filled.
    ASSERT_TRUE(font.Build("Verdana", 7, kColour, false));
    // A 7-pixel face fits the 256 by 256 atlas; LargeFontGetsATallerAtlas checks the height once
    // the glyphs no longer fit.
    EXPECT_EQ(font.Width(), 256);
    EXPECT_EQ(font.Height(), 256);
    EXPECT_EQ(font.Format(), kFormatBGRA32);
    EXPECT_EQ(font.Charset(), kAnsiCharset);
    EXPECT_GT(font.LineHeight(), 7);
    ExpectGlyphsInsideTheAtlas(font);

    const Rect &space = font.Glyph(' ');
    EXPECT_EQ(space.x, 0);
    EXPECT_EQ(space.y, 256 - font.LineHeight()); // the top row of the atlas, counted from the bottom
    bool wrapped = false;
    // Each glyph either follows the previous one on the same row or starts a new row at x 0;
    // wrapped checks that at least one row break happened.
    for (int code = 33; code <= 255; ++code) {
        const Rect &previous = font.Glyph(static_cast<uint8_t>(code - 1));
        const Rect &glyph = font.Glyph(static_cast<uint8_t>(code));
        EXPECT_EQ(glyph.height, font.LineHeight());
        if (glyph.x == 0) {
            // The next atlas row: one pixel below the previous one.
            EXPECT_EQ(glyph.y, previous.y - font.LineHeight() - 1);
            wrapped = true;
        } else {
            // One blank column separates neighbours: a glyph at x 10 with width 6 puts the next
            // one at 17.
            EXPECT_EQ(glyph.x, previous.x + previous.width + 1);
            EXPECT_EQ(glyph.y, previous.y);
        }
    }
    EXPECT_TRUE(wrapped);

    // Every pixel is transparent black or exactly the colour with its alpha.
    std::set<uint32_t> seen;
    for (int32_t row = 0; row < font.Height(); ++row)
        for (int32_t x = 0; x < font.Width(); ++x) {
            const uint8_t *p = font.PixelAddress(x, row);
            // Bytes 0 to 3 of the pixel go into the low to high bytes of the 32-bit value.
            seen.insert(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
        }
    // The colour was given as 211, 203, 192, 204, yet 192 is expected in the lowest byte and 211
    // in the third: the atlas stores blue, green, red, alpha.
    EXPECT_EQ(seen, (std::set<uint32_t>{0, 192u | 203u << 8 | 211u << 16 | 204u << 24}));
}

TEST_F(FontTest, LargeFontGetsATallerAtlas)
{
    SetFontCharset(kAnsiCharset);
    BitmapFont font;
    // At 48 pixels the glyphs of codes 32 to 255 no longer fit 256 rows, so the atlas grows in
    // height, and every rectangle must still lie inside it.
    ASSERT_TRUE(font.Build("Arial", 48, kColour, true));
    EXPECT_GT(font.Height(), 256);
    ExpectGlyphsInsideTheAtlas(font);
    // The last character has pixels where its rectangle says.
    const Rect &g = font.Glyph(0xC9); // É
    bool inked = false;
    for (int32_t row = g.y; row < g.y + g.height; ++row)
        for (int32_t x = g.x; x < g.x + g.width; ++x)
            inked = inked || font.PixelAddress(x, row)[3] != 0;
    EXPECT_TRUE(inked);
}

TEST_F(FontTest, DoubleByteCharsetDrawsItsSingleByteCharacters)
{
    SetFontCharset(128); // Shift-JIS: the bytes A1 to DF are half-width katakana
    BitmapFont font;
    ASSERT_TRUE(font.Build("MS Gothic", 28, ColorRGBA::FromBytes(255, 255, 255, 255), false));
    ExpectGlyphsInsideTheAtlas(font);
    // 0xB1 lies in the single-byte range of charset 128, so it gets a drawn glyph of non-zero
    // width.
    EXPECT_GT(font.Glyph(0xB1).width, 0);
    EXPECT_EQ(font.Glyph(0x81).width, 0); // a lead byte is no character on its own

    // Clearing the clip makes it the whole 200 by 60 stage, so DrawText can reach every pixel of
    // the back buffer.
    Canvas canvas;
    canvas.SetStage({0, 0, 200, 60});
    canvas.SetClip(std::nullopt);
    const std::string katakana = "\xB1\xB2\xB3\xB4\xB5"; // ｱｲｳｴｵ
    font.DrawText(canvas, 4, 4, katakana);
    // Counts pixels whose blue byte is non-zero; with white text, any pixel a glyph touched
    // counts.
    int inked = 0;
    Image &buffer = canvas.BackBuffer();
    for (int32_t row = 0; row < buffer.Height(); ++row)
        for (int32_t x = 0; x < buffer.Width(); ++x)
            inked += buffer.PixelAddress(x, row)[0] != 0;
    EXPECT_GT(inked, 50);
    // TextWidth adds glyph widths with no gap, and all five half-width characters are expected to
    // share the width of 0xB1.
    EXPECT_EQ(font.TextWidth(katakana), 5 * font.Glyph(0xB1).width);
}

TEST_F(FontTest, FontThatCannotBeMadeLeavesTheGlyphsAsTheyWere)
{
    BitmapFont font;
    // An empty face name fails. Before any successful Build the glyphs are empty rectangles, yet
    // the atlas already reports width 256.
    EXPECT_FALSE(font.Build("", 8, kColour, false));
    EXPECT_EQ(font.Glyph('A'), (Rect{}));
    EXPECT_EQ(font.Width(), 256);
    ASSERT_TRUE(font.Build("Tahoma", 8, kColour, false));
    const Rect before = font.Glyph('A');
    // Size 0 fails as well, and the glyph table from the last successful Build is kept.
    EXPECT_FALSE(font.Build("Tahoma", 0, kColour, false));
    EXPECT_EQ(font.Glyph('A'), before);
}

TEST_F(FontTest, DrawTextSkipsControlBytesAndDrawsPilcrowAsBlank)
{
    SetFontCharset(kAnsiCharset);
    BitmapFont font;
    ASSERT_TRUE(font.Build("Verdana", 10, ColorRGBA::FromBytes(255, 255, 255, 255), false));
    // Draws on a fresh canvas and returns the whole back buffer, row padding included, so that two
    // renders compare byte for byte.
    const auto render = [&](std::string_view text) {
        Canvas canvas;
        canvas.SetStage({0, 0, 120, 30});
        canvas.SetClip(std::nullopt);
        font.DrawText(canvas, 2, 2, text);
        const Image &b = canvas.BackBuffer();
        return std::vector<uint8_t>(b.PixelAddress(0, 0), b.PixelAddress(0, 0) + b.Stride() * b.Height());
    };
    // Byte 0x01 and the tab neither draw nor move the pen, so the pixels equal those of plain AB.
    EXPECT_EQ(render("A\x01\tB"), render("AB"));
    // Equal to A B, so 0xB6 takes the blank's advance; different from AB, so the pen did move.
    EXPECT_EQ(render("A\xB6" "B"), render("A B"));
    EXPECT_NE(render("A\xB6" "B"), render("AB"));
    // Measured with its own glyph, drawn as a blank.
    EXPECT_EQ(font.TextWidth("\xB6"), font.Glyph(0xB6).width);
    // The widths differ, so the TextWidth check above would fail if measuring used the blank's
    // glyph.
    EXPECT_NE(font.Glyph(0xB6).width, font.Glyph(' ').width);
}

TEST_F(FontTest, TextWidthTable)
{
    SetFontCharset(kAnsiCharset);
    BitmapFont font;
    ASSERT_TRUE(font.Build("Verdana", 9, kColour, false));
    const int32_t a = font.Glyph('A').width;
    const int32_t b = font.Glyph('b').width;
    const int32_t blank = font.Glyph(' ').width;
    struct Case {
        std::string text;
        size_t length;
        int32_t expected;
    };
    // A length past the end stops at the end (10 for Ab gives a + b). A length of 1 measures only
    // A. Line feed, carriage return and tab add nothing, while a blank adds its own width.
    const Case cases[] = {
        {"", 0, 0},          {"Ab", 2, a + b},        {"Ab", 1, a},         {"Ab", 10, a + b},
        {"A\nb", 3, a + b},  {"A b", 3, a + blank + b}, {"\r\n\t", 3, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // The second argument limits how many bytes are measured.
        EXPECT_EQ(font.TextWidth(c.text, c.length), c.expected);
    }
}

// Monospaced, so that widths are a number of characters.
class WrapTest : public FontTest {
protected:
    void SetUp() override
    {
        SetFontCharset(kAnsiCharset);
        ASSERT_TRUE(font.Build("DejaVu Sans Mono", 10, kColour, false));
        w = font.Glyph('m').width;
        // If blank or comma had another width, the lengths below could not be converted to pixels
        // as characters times w, so SetUp stops the test.
        ASSERT_EQ(font.Glyph(' ').width, w);
        ASSERT_EQ(font.Glyph(',').width, w);
    }
    BitmapFont font;
    int32_t w = 0;
};

TEST_F(WrapTest, BreaksIntoLinesTable)
{
    struct Case {
        const char *name;
        std::string text;
        int32_t widthInCharacters; // the rectangle is 50 pixels wider
        std::vector<int32_t> lengths;
    };
    // A line's length includes the separators that follow its last word. With nine characters, aaa
    // bbb plus its blank is 8, and adding ccc would make 11, so the line breaks before ccc. A word
    // wider than the line comes after an empty line and keeps a line of its own.
    const Case cases[] = {
        {"empty", "", 10, {}},
        {"fits", "ab cd", 10, {5}},
        {"blanks only", "   ", 10, {3}},
        {"line feed is a separator", "ab\ncd\r\nef", 20, {9}},
        {"breaks before the word that does not fit", "aaa bbb ccc ddd", 9, {8, 7}},
        {"punctuation separates", "aa,bb.cc", 5, {3, 3, 2}},
        {"first word too wide: an empty line first", "abcdefghij xy", 5, {0, 11, 2}},
        {"separators stay with their word", "ab   cd", 6, {5, 2}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<WrappedLine> lines;
        // With left alignment the returned top is 0 and every line starts at offset 0. Lengths are
        // in bytes.
        EXPECT_EQ(font.WrapText({0, 0, 50 + c.widthInCharacters * w, 100}, kAlignLeft, c.text, lines), 0);
        std::vector<int32_t> lengths;
        for (const auto &line : lines) {
            EXPECT_EQ(line.offset, 0);
            lengths.push_back(line.length);
        }
        EXPECT_EQ(lengths, c.lengths);
    }
}

TEST_F(WrapTest, AlignsTable)
{
    const int32_t L = font.LineHeight();
    // Twelve characters of width plus the 50 pixels; the rectangle's x 7 and y 9 appear in none of
    // the expected values, so offsets and top are relative to the rectangle.
    const int32_t width = 50 + 12 * w;
    struct Case {
        const char *name;
        int alignment;
        int32_t height;
        std::string text;
        std::vector<WrappedLine> lines;
        int32_t top;
    };
    // Right alignment also sets the block on the bottom: one line in height 100 gives 100 - L, and
    // two lines in height L give L - 2L = -L. Centring two lines in height L would give -L / 2,
    // but the top is kept at 0. An unknown code offsets each line by its own width.
    const Case cases[] = {
        // The trailing blank counts: it stays between the text and the right edge.
        {"right", kAlignRight, 100, "ab ", {{width - 3 * w, 3}}, 100 - L},
        {"right, taller than the rectangle", kAlignRight, L, "aaaaaaaaa bbbbbbbbb", {{width - 10 * w, 10}, {width - 9 * w, 9}}, -L},
        {"centred", kAlignCentre, 101, "abc", {{(width - 3 * w) / 2, 3}}, (101 - L) / 2},
        {"centred, taller than the rectangle", kAlignCentre, L, "aaaaaaaaa bbbbbbbbb", {{(width - 10 * w) / 2, 10}, {(width - 9 * w) / 2, 9}}, 0},
        {"unknown code keeps the widths", 3, 100, "abc", {{3 * w, 3}}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<WrappedLine> lines{{-1, -1}}; // lines are appended to what the caller has
        EXPECT_EQ(font.WrapText({7, 9, width, c.height}, c.alignment, c.text, lines), c.top);
        auto expected = c.lines;
        expected.insert(expected.begin(), WrappedLine{-1, -1});
        EXPECT_EQ(lines, expected);
    }
}

// Windows face names must each resolve to some installed font file. For charset 128, MS Gothic
// must resolve to a file whose path contains wqy.
TEST(FontRasteriser, MapsWindowsFacesToInstalledFonts)
{
    for (const char *face : {"Arial", "Verdana", "MS Sans Serif"}) {
        SCOPED_TRACE(face);
        const auto font = FontRasteriser::Open(face, 12, false, kAnsiCharset);
        ASSERT_NE(font, nullptr);
        EXPECT_FALSE(font->File().empty());
    }
    const auto cjk = FontRasteriser::Open("MS Gothic", 12, false, 128);
    ASSERT_NE(cjk, nullptr);
    // The chosen path is streamed into the failure message.
    EXPECT_NE(cjk->File().find("wqy"), std::string::npos) << cjk->File();
}

} // namespace
} // namespace installer
