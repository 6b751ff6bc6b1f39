// The command line of MsgBox: the number of buttons ("1" or "2"), then four pairs of a text and its
// rectangle "(x,y,width,height)": title, message, first button, second button; then, when a question
// must not be answered by Return alone with its first button, "2": the button Return takes at first.
#pragma once

#include <array>
#include <chrono>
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
    size_t focused = 0; // the button Return takes at first: 0 the first, 1 the second
};

std::optional<Rect> ParseRect(const std::string &text);
// Nothing when the arguments are not in that layout; `error` then says what is wrong.
std::optional<Box> ParseArguments(const std::vector<std::string> &arguments, std::string &error);

// Exit codes: the first button 1, the second (or closing the box) 0, a wrong command line (or no
// display at all) 2, a box the display did not show within its limit 3.
inline constexpr int kFirstButton = 1;
inline constexpr int kSecondButton = 0;
inline constexpr int kUsage = 2;
inline constexpr int kUnshown = 3;

// How long a box may take to show: a display whose window manager never maps it (one that is
// starting, or hung) would keep its asker waiting for ever. The environment may shorten it (a
// test's display that never shows a window), or lengthen it up to kLongestShowLimit.
inline constexpr std::chrono::milliseconds kShowLimit = std::chrono::seconds(30);
inline constexpr std::chrono::milliseconds kLongestShowLimit = std::chrono::minutes(10);
inline constexpr const char *kShowLimitVariable = "KESTRUNE_BOX_SHOW_LIMIT_MS";
// The limit a value of kShowLimitVariable gives (milliseconds, 1 to kLongestShowLimit); kShowLimit
// for none or anything else.
std::chrono::milliseconds ShowLimit(const char *milliseconds);

} // namespace msgbox
