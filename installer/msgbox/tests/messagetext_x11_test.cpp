// The box's message as Pango lays it out for the box, glyph by glyph: what the box draws is read
// back through the fonts it is drawn in.
// gtest first: Xlib's macros (None, Bool) would break its headers.
#include <gtest/gtest.h>

#include "boxtext_p.h"

#include <X11/Xlib.h>
#include <hb.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace msgbox {
namespace {

// The width of the box's text, in pixels.
constexpr int kTextWidth = 720;

std::vector<gunichar> Characters(std::string_view text)
{
    std::vector<gunichar> characters;
    for (const char *at = text.data(); at < text.data() + text.size(); at = g_utf8_next_char(at))
        characters.push_back(g_utf8_get_char(at));
    return characters;
}

// The characters the lines' glyphs stand for, in order (left to right text): each glyph read back
// through its font as one of `text`'s characters or a hyphen, "?" where it is none of them. A blank
// that Pango leaves undrawn at a line's end reads as a blank.
std::string DrawnText(const std::vector<PangoLayoutLine *> &lines, std::string_view text)
{
    std::vector<gunichar> known = Characters(text);
    known.insert(known.end(), {'-', 0x2010});
    std::string drawn;
    for (PangoLayoutLine *line : lines) {
        for (GSList *run = line->runs; run != nullptr; run = run->next) {
            const auto *item = static_cast<const PangoGlyphItem *>(run->data);
            hb_font_t *font = pango_font_get_hb_font(item->item->analysis.font);
            for (int i = 0; i < item->glyphs->num_glyphs; ++i) {
                const PangoGlyph glyph = item->glyphs->glyphs[i].glyph;
                gunichar read = glyph == PANGO_GLYPH_EMPTY ? ' ' : '?';
                for (const gunichar c : known) {
                    hb_codepoint_t nominal = 0;
                    if (read == '?' && hb_font_get_nominal_glyph(font, c, &nominal) && nominal == glyph)
                        read = c;
                }
                char bytes[6] = {};
                drawn.append(bytes, static_cast<size_t>(g_unichar_to_utf8(read, bytes)));
            }
        }
    }
    return drawn;
}

// A word longer than a line (a long path above all) is broken between two of its characters: the
// box draws the text's characters and no others, where Pango would add a hyphen at each break.
TEST(MessageText, ABrokenWordKeepsExactlyItsCharacters)
{
    const std::unique_ptr<Display, int (*)(Display *)> display(XOpenDisplay(nullptr), XCloseDisplay);
    ASSERT_NE(display, nullptr) << "no X display";
    const GObjectHandle<PangoContext> font = BoxFont(display.get(), DefaultScreen(display.get()));
    ASSERT_NE(font, nullptr) << "no font";
    std::string folders, umlauts, word;
    for (int i = 0; i < 20; ++i)
        folders += "averylongfoldername";
    for (int i = 0; i < 10; ++i)
        umlauts += "Übersetzungsverzeichnisse";
    for (int i = 0; i < 40; ++i)
        word += "Tesselund";
    const struct {
        const char *what;
        std::string text;
    } cases[] = {
        {"a path of a long folder name", "Cannot read /home/user/" + folders + "/x"},
        {"a path with letters beyond ASCII", "/home/user/Spiele/" + umlauts + "/Tesselund"},
        {"a word longer than a line in a sentence", "The name " + word + " is too long."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const MessageText message(font.get(), c.text, kTextWidth, 1 << 20);
        const std::vector<PangoLayoutLine *> lines = message.Lines();
        EXPECT_GT(lines.size(), 1u) << "not broken";
        EXPECT_EQ(DrawnText(lines, c.text), c.text);
    }
}

} // namespace
} // namespace msgbox
