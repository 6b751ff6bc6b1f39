// The preferences window's fixed tables: where each control lies (twips at the design scale),
// which controls each tab shows, the picture buttons with their two pictures, the outline and
// the balloon tips.
#pragma once

#include <QPoint>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace preferences {

enum class Kind : uint8_t {
    CheckBox,
    Label,
    TextBox,
    List,
    Combo,
    Picture,       // a picture box: panel, logo, tab strip
    PictureButton, // a picture that acts as a button
    Frame,
};

struct LayoutRow {
    std::string_view name;
    Kind kind;
    std::string_view container; // "" for the window
    double left, top, width;
    std::optional<double> height; // a drop-down list's height follows its font
};

// PositionGraphics places these, in this order (71 rows), then scales everything.
std::span<const LayoutRow> LayoutTable();
// Controls that keep their stored place (scaled with the rest).
std::span<const LayoutRow> FixedControls();

inline constexpr double WindowWidthTwips = 8445;
inline constexpr double WindowHeightTwips = 5385;

// The option controls of a tab (1 to 5), in the order showing the tab makes them visible.
std::span<const std::string_view> TabControls(int16_t tab);
// Every option control in the order Set_Options_Invisible hides them (66).
std::span<const std::string_view> HideOrder();
// The picture store copied into the tab strip for a tab (1 to 5): "swpTabGeneral" ...
std::string_view TabPicture(int16_t tab);
// The tab a strip position (design twips) selects, both ends of a band inside; 0 for none.
int16_t TabAt(double x);

// The picture buttons, in the order the hover poll treats them (13).
struct ButtonRow {
    std::string_view name;      // "butClose"
    std::string_view pictures;  // "Close": swpCloseDefault, swpCloseOver
};
std::span<const ButtonRow> PictureButtons();

// The window's eight outline points, pixels at the design scale.
std::span<const QPoint> OutlinePoints();
int16_t GP0X(int16_t n);
int16_t GP0Y(int16_t n);

// The option boxes and their labels, with the labels' design captions ("" when composed at load).
struct BoxRow {
    std::string_view box;
    std::string_view label;
    std::string_view caption;
};
std::span<const BoxRow> OptionBoxes();

// The other labels' design captions.
struct CaptionRow {
    std::string_view label;
    std::string_view caption;
};
std::span<const CaptionRow> LabelCaptions();

// The help text shown while the search-folder list is empty.
extern const std::string_view SearchInfoText;

} // namespace preferences
