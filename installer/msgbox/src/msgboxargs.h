// The command line of MsgBox: the number of buttons ("1" or "2"), then four pairs of a text and its
// rectangle "(x,y,width,height)": title, message, first button, second button.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace msgbox {

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect &) const = default;
};

struct Box {
    int buttons = 0;
    std::array<std::string, 4> texts; // title, message, first button, second button
    std::array<Rect, 4> rects;
};

std::optional<Rect> ParseRect(const std::string &text);
// Nothing when the arguments are not in that layout; `error` then says what is wrong.
std::optional<Box> ParseArguments(const std::vector<std::string> &arguments, std::string &error);

// Exit codes: the first button 1, the second (or closing the box) 0, a wrong command line 2.
inline constexpr int kFirstButton = 1;
inline constexpr int kSecondButton = 0;
inline constexpr int kUsage = 2;

} // namespace msgbox
