// The main window's geometry: its outline, its controls with their rectangles in twips and the
// hover table. Plain data; the window and the layout routine read it.
#pragma once

#include "kit/formlayout.h"
#include "kit/skin.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace Kestrune {

// The window in twips before the display factor: 788 x 572 pixels at 96 dots per inch.
inline constexpr double MainWidthTwips = 11825;
inline constexpr double MainHeightTwips = 8580;

// The 41 outline points, pixels at 96 dots per inch, clockwise from the top-left.
kit::PointTable MainOutline();

enum class FontRole { None, Verdana, VerdanaBold, Tahoma };

// One control of the window, in the window's order (a container before what it holds).
struct ControlDefinition {
    std::string_view name;
    kit::ControlKind kind;
    std::string_view container; // empty: the window
    double left, top, width, height; // twips, relative to the container
    // Whether the layout routine assigns the rectangle; the others keep the definition's (two
    // labels) or get theirs elsewhere (the partner logo) or are never shown (picture holders).
    bool placed;
    FontRole font = FontRole::None;
};

std::span<const ControlDefinition> MainControlTable();
const ControlDefinition *FindMainControl(std::string_view name);

// The controls as the scaling routine models them, with the definition's rectangles and fonts
// (picture holders and the timers included).
kit::FormLayout MainFormLayout();

// PositionGraphics: every placed control gets its table rectangle (a combo box keeps its
// height), then the window and all controls are scaled by factor.
void PlaceMainControls(kit::FormLayout &form);

// A row of the hover tick. Rows without pictures only make the pointer the hand.
struct HoverRow {
    std::string_view control;
    std::string_view defaultPicture;
    std::string_view overPicture;
};

std::span<const HoverRow> HoverTable();

} // namespace Kestrune
