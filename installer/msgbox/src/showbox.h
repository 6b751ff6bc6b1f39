// Shows the box the command line describes, as the program "MsgBox" does.
#pragma once

#include "msgboxargs.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace msgbox {

// The most characters a line of a box's message takes: a box that fits a 1024-pixel screen.
inline constexpr size_t kLineWidth = 80;

// The text with each line longer than `width` characters broken: a sentence at a blank, a path
// (a line that starts with "/") after a "/", whatever has neither where the width ends. A path
// keeps every character.
std::string Wrapped(std::string_view text, size_t width = kLineWidth);

// The answer (kFirstButton or kSecondButton); nothing when no box can be shown (no display). The
// message is shown wrapped.
std::optional<int> ShowBox(const Box &box);

} // namespace msgbox
