// The preferences window's controls as plain state: what each one shows, whether it is visible
// and enabled, a box's value, a text, a list's rows. The window's rules work on this; the Qt
// window only mirrors it, so the rules run and are tested without a display.
#pragma once

#include "preferences/layout.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace preferences {

// Text colours of the status line.
inline constexpr uint32_t ColourBlack = 0;
inline constexpr uint32_t ColourDarkRed = 102; // red 102, green 0, blue 0

struct Control {
    std::string name;
    Kind kind = Kind::Label;
    bool visible = true;
    bool enabled = true;
    int16_t value = 0;              // a check box: 0 unticked, 1 ticked
    std::string text;               // a text box's text, a label's caption, a combo's chosen entry
    std::vector<std::string> rows;  // a list's rows, a combo's entries
    int listIndex = -1;             // the list's selected row; -1 none
    std::string picture;            // the picture store shown; "" none
    uint32_t colour = ColourBlack;  // a label's text colour
    bool border = true;             // a text box's single-line border
};

// The controls of one loading of the window, made afresh each time it loads. Setting a check
// box's value or a text box's text runs the control's handler at once, and only when the value
// changes.
class Controls {
public:
    Controls();

    Control &operator[](std::string_view name);
    const Control &operator[](std::string_view name) const;
    bool Has(std::string_view name) const;
    const std::map<std::string, Control, std::less<>> &All() const { return m_controls; }

    void SetValue(std::string_view box, int16_t value);
    void SetText(std::string_view textBox, std::string text);

    void OnClick(std::string_view box, std::function<void()> handler);
    void OnChange(std::string_view textBox, std::function<void()> handler);

private:
    std::map<std::string, Control, std::less<>> m_controls;
    std::map<std::string, std::function<void()>, std::less<>> m_click;
    std::map<std::string, std::function<void()>, std::less<>> m_change;
};

} // namespace preferences
