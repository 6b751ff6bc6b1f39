/*
 * Turns MsgBox's command line into a Box, and an environment value into a show limit.
 * ParseArguments checks the count, then reads the button count, four text and rectangle pairs and
 * the optional focused button. It stops at the first bad argument with a message in `error`.
 * ShowLimit falls back to kShowLimit for anything it cannot use.
 */
#include "msgboxargs.h"

#include <charconv>
#include <cstring>

namespace msgbox {

std::optional<Rect> ParseRect(const std::string &text)
{
    // Nine characters is the shortest form, "(0,0,0,0)". from_chars reads a leading minus, so
    // negatives are refused below. It stops at a blank or '+', which then fails the comma or end
    // check.
    if (text.size() < 9 || text.front() != '(' || text.back() != ')')
        return std::nullopt;
    int values[4] = {};
    const char *at = text.data() + 1;
    const char *end = text.data() + text.size() - 1;
    for (int i = 0; i < 4; ++i) {
        const auto [next, ec] = std::from_chars(at, end, values[i]);
        if (ec != std::errc() || values[i] < 0)
            return std::nullopt;
        at = next;
        if (i < 3) {
            if (at == end || *at != ',')
                return std::nullopt;
            ++at;
        }
    }
    if (at != end)
        return std::nullopt;
    return Rect{values[0], values[1], values[2], values[3]};
}

std::optional<Box> ParseArguments(const std::vector<std::string> &arguments, std::string &error)
{
    if (arguments.size() != 9 && arguments.size() != 10) {
        error = "expected 9 arguments, or 10 with the button Return takes, got " + std::to_string(arguments.size());
        return std::nullopt;
    }
    Box box;
    if (arguments[0] != "1" && arguments[0] != "2") {
        error = "the number of buttons must be 1 or 2";
        return std::nullopt;
    }
    box.buttons = arguments[0] == "1" ? 1 : 2;
    // Texts sit at odd indices with their rectangles after them: for i = 2, texts[2] is argument 5
    // and its rectangle is argument 6.
    for (size_t i = 0; i < 4; ++i) {
        box.texts[i] = arguments[1 + 2 * i];
        const auto rect = ParseRect(arguments[2 + 2 * i]);
        if (!rect) {
            error = "not a rectangle \"(x,y,width,height)\": " + arguments[2 + 2 * i];
            return std::nullopt;
        }
        box.rects[i] = *rect;
    }
    if (arguments.size() == 10) {
        // "1" always passes; "2" passes only with two buttons.
        if (arguments[9] != "1" && (arguments[9] != "2" || box.buttons != 2)) {
            error = "the button Return takes must be 1, or 2 of two: " + arguments[9];
            return std::nullopt;
        }
        box.focused = arguments[9] == "1" ? 0 : 1;
    }
    return box;
}

std::chrono::milliseconds ShowLimit(const char *milliseconds)
{
    if (milliseconds == nullptr)
        return kShowLimit;
    const char *end = milliseconds + std::strlen(milliseconds);
    long long value = 0;
    const auto [next, ec] = std::from_chars(milliseconds, end, value);
    // "2500" gives 2500 ms; "2500ms", "0" or a number above kLongestShowLimit give the default.
    if (ec != std::errc() || next != end || value < 1 || value > kLongestShowLimit.count())
        return kShowLimit;
    return std::chrono::milliseconds(value);
}

} // namespace msgbox
