// The box's texts laid out with Pango over Xft: each character drawn in the first installed font
// that has it (fontconfig's fallback), each script shaped (Arabic letters joined) and each
// paragraph in the order and alignment of its direction (right to left for Arabic and Hebrew).
#pragma once

#include <pango/pangoxft.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace msgbox {

struct GObjectUnref {
    void operator()(void *object) const { g_object_unref(object); }
};
template <class T>
using GObjectHandle = std::unique_ptr<T, GObjectUnref>;

// What Pango draws as it is: a byte that does not belong to a UTF-8 character shows as "?", a
// control character as a blank (a line break stays one, unless `lineBreaks` is false).
std::string Drawable(std::string_view text, bool lineBreaks = true);

// The box's font on the display's screen: the desktop's sans-serif (DejaVu Sans first) at 13
// pixels. Nothing when no font can be loaded there.
GObjectHandle<PangoContext> BoxFont(Display *display, int screen);

// The message: broken into lines of at most `mostWidth` pixels (between words, or between
// characters where a word alone is wider, as a long path is, with no hyphen added) and, where it
// would be taller than `mostHeight`, cut in the middle: its beginning, a line ending with an
// ellipsis, and its end.
class MessageText {
public:
    MessageText(PangoContext *context, std::string_view message, int mostWidth, int mostHeight);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // Draws it with its top left at (x, y); a right-to-left paragraph stands at the right of an
    // area `areaWidth` wide, as a left-to-right one stands at its left.
    void Draw(XftDraw *draw, XftColor *colour, int x, int y, int areaWidth) const;
    // The lines Draw draws, top to bottom.
    std::vector<PangoLayoutLine *> Lines() const;

private:
    struct Line {
        PangoLayoutLine *line;            // the layout's, or the cut line's own layout's
        int top, baseline, height;        // Pango units, down from the text's top
        int width, originX;               // Pango units: the logical width, the line's start from its left
        bool rightToLeft;
    };
    static int Bottom(const Line &line) { return PANGO_PIXELS_CEIL(line.top + line.height); }
    std::vector<Line> Beginning(PangoContext *context, const std::string &text, const std::vector<Line> &lines,
                                size_t end, int mostWidth, int room);

    GObjectHandle<PangoLayout> m_layout;
    GObjectHandle<PangoLayout> m_cut; // the line where the text is cut, with its ellipsis
    std::vector<Line> m_lines;
    int m_width = 0, m_height = 0;
};

// A button's label: one line, cut with an ellipsis where it is wider than `mostWidth` pixels.
class Label {
public:
    Label(PangoContext *context, std::string_view text, int mostWidth);

    int Width() const { return m_logical.width; }
    int Height() const { return m_logical.height; }
    void Draw(XftDraw *draw, XftColor *colour, int x, int y) const;

private:
    GObjectHandle<PangoLayout> m_layout;
    PangoRectangle m_logical{};
};

} // namespace msgbox
