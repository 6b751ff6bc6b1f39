// The about window's credits and the arithmetic of their scroll, kept apart from the window so
// that tests drive it without a display.
#pragma once

#include "kit/colours.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

// The product's credits: CR LF ended lines.
const std::string &CreditsText();

inline constexpr size_t MaxCreditLines = 3000;

// One line for each CR LF ended line of text, in order, empty lines included; characters after
// the last CR LF are not held, and lines past the 3000th are left out.
std::vector<std::string> SplitCredits(std::string_view text);

inline constexpr ColourValue CreditsBackground = RGB(42, 53, 66);
inline constexpr ColourValue CreditsWhite = RGB(255, 255, 255);
// The figure is a shade of the background, so that no credits line is ever hidden by it.
inline constexpr ColourValue CreditsFigure = RGB(52, 66, 82);

// Lines enter below the work surface's bottom edge, rise one pixel per tick, come in nearly
// white and take on the background colour as they near the top. When the last line's top is
// more than 30 pixels above the surface, the scroll has ended.
class CreditsScroll {
public:
    // workHeight: the work surface's height in pixels (where the first offset comes from);
    // visibleHeight: the visible surface's, the number of fade steps; fontPoints: the credits
    // font's size, which with 6 pixels makes the line pitch.
    CreditsScroll(size_t lineCount, double workHeight, int visibleHeight, int fontPoints = 9);

    struct Line {
        size_t number; // from 1
        int32_t top;
        ColourValue colour;
    };
    struct Frame {
        std::vector<Line> lines; // those to draw, in order
        bool ended = false;      // the last line has gone: stop, close, draw no more
    };

    // The lines of the current tick (DrawCreditsText).
    Frame Lines();
    // The tick's end: every line moves up a pixel; the figure's angle turns one degree back.
    void Advance();

    int32_t ScrollOffset() const { return m_offset; }
    int16_t Angle() const { return m_angle; }
    const std::vector<ColourValue> &FadeColours() const { return m_fade; }

private:
    size_t m_lineCount;
    int m_visibleHeight;
    int m_fontPoints;
    int32_t m_offset;
    int16_t m_angle = 90;
    std::vector<ColourValue> m_fade;
};

} // namespace kit
