/*
 * Maps system-colour values to colours of the running Qt application's palette. SystemColourIndex
 * accepts a value only when its sign bit is set and the remaining bits give 0 to 24, one of the 25
 * rows of SystemPalette. SystemQColor reads that row's group and role from the palette at call
 * time, and SystemColour packs the result back into a ColourValue.
 */
#include "kit/colours.h"

#include <QGuiApplication>
#include <QPalette>

#include <array>

namespace kit {

namespace {

struct PaletteEntry {
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

// Indexed by system-colour number; several rows repeat the same group and role, so different
// numbers can give one colour.
constexpr std::array<PaletteEntry, 25> SystemPalette{{
    {QPalette::Active, QPalette::Button},
    {QPalette::Active, QPalette::Dark},
    {QPalette::Active, QPalette::Highlight},
    {QPalette::Inactive, QPalette::Highlight},
    {QPalette::Active, QPalette::Window},
    {QPalette::Active, QPalette::Base},
    {QPalette::Active, QPalette::Shadow},
    {QPalette::Active, QPalette::WindowText},
    {QPalette::Active, QPalette::Text},
    {QPalette::Active, QPalette::HighlightedText},
    {QPalette::Active, QPalette::Button},
    {QPalette::Inactive, QPalette::Button},
    {QPalette::Active, QPalette::Mid},
    {QPalette::Active, QPalette::Highlight},
    {QPalette::Active, QPalette::HighlightedText},
    {QPalette::Active, QPalette::Button},
    {QPalette::Active, QPalette::Dark},
    {QPalette::Disabled, QPalette::Text},
    {QPalette::Active, QPalette::ButtonText},
    {QPalette::Inactive, QPalette::HighlightedText},
    {QPalette::Active, QPalette::Light},
    {QPalette::Active, QPalette::Shadow},
    {QPalette::Active, QPalette::Midlight},
    {QPalette::Active, QPalette::ToolTipText},
    {QPalette::Active, QPalette::ToolTipBase},
}};

} // namespace

std::optional<int> SystemColourIndex(ColourValue value)
{
    const int index = value & 0x7FFFFFFF;
    if (value < 0 && index <= 24)
        return index;
    return std::nullopt;
}

QColor SystemQColor(int index)
{
    // Out-of-range indexes give black rather than reading past the table.
    if (index < 0 || index >= int(SystemPalette.size()))
        return Qt::black;
    const PaletteEntry entry = SystemPalette[size_t(index)];
    return QGuiApplication::palette().color(entry.group, entry.role);
}

ColourValue SystemColour(int index)
{
    const QColor colour = SystemQColor(index);
    return RGB(colour.red(), colour.green(), colour.blue());
}

} // namespace kit
