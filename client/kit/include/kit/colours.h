// Colour values as the settings and the drawing routines hold them: a 32-bit signed integer with
// red in the low byte, green in the second and blue in the third (0x00BBGGRR). A negative value
// whose low 31 bits are 0 to 24 names a system colour by its index instead.
#pragma once

#include <QColor>

#include <cstdint>
#include <optional>

namespace kit {

using ColourValue = int32_t;

constexpr ColourValue RGB(int red, int green, int blue)
{
    return (red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16);
}

inline QColor ToQColor(ColourValue value)
{
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// The index a value names when it is a system colour (0 to 24), else nothing.
std::optional<int> SystemColourIndex(ColourValue value);

// The desktop's current colour for a system colour index, from the application palette (the
// closest role; the Active group unless said otherwise):
//
//   0 scroll bar            Button               13 selection           Highlight
//   1 desktop               Dark                 14 selection text      HighlightedText
//   2 active caption        Highlight            15 button face         Button
//   3 inactive caption      Highlight, Inactive  16 button shadow       Dark
//   4 menu                  Window               17 grey text           Text, Disabled
//   5 window                Base                 18 button text         ButtonText
//   6 window frame          Shadow               19 inactive caption    HighlightedText, Inactive
//   7 menu text             WindowText              text
//   8 window text           Text                 20 button highlight    Light
//   9 caption text          HighlightedText      21 3D dark shadow      Shadow
//  10 active border         Button               22 3D light            Midlight
//  11 inactive border       Button, Inactive     23 tooltip text        ToolTipText
//  12 application backdrop  Mid                  24 tooltip background  ToolTipBase
//
// An index outside 0 to 24 gives black.
ColourValue SystemColour(int index);
QColor SystemQColor(int index);

inline constexpr int ColourInfoText = 23;
inline constexpr int ColourInfoBackground = 24;
inline constexpr int Colour3DLight = 22;

} // namespace kit
