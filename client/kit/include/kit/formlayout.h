// A window's layout in twips, as the recipe keeps it: the window's own position and size and,
// in the window's order, each control's. ScaleObjects works on this model; the window then
// turns it into pixels (SkinnedWindow::ApplyLayout), so the scaling is testable without one.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

class KitHost;

enum class ControlKind {
    Timer,
    BrowseFF, // the folder and network-share browser of the preferences window
    Label,
    TextBox,
    ListBox,
    ComboBox,
    Frame,
    OptionButton,
    CheckBox,
    Picture,
    Image,
    PictureButton,
    Browser,
    Other,
};

// Twips; a property the control does not have is empty.
struct FormControl {
    std::string name;
    ControlKind kind = ControlKind::Other;
    std::optional<double> left, top, width, height;
    std::optional<double> fontSize; // points
};

struct FormLayout {
    double left = 0, top = 0, width = 0, height = 0;
    std::vector<FormControl> controls;

    FormControl *Find(std::string_view name);
    const FormControl *Find(std::string_view name) const;
};

// Whether the kind carries a font that scales with the window (labels, text boxes, list and combo
// boxes, frames, option buttons and check boxes).
bool HasScaledFont(ControlKind kind);

// Multiplies the window's left, width, top and height, then each control's font size (text
// kinds), left, width, top and height by factor. Timers and BrowseFF are left alone; a combo box
// keeps its height. A property a control lacks is reported to the host's error entry (basSkin,
// ScaleObjects) and skipped; the rest goes on.
void ScaleObjects(KitHost &host, FormLayout &form, double factor);

} // namespace kit
