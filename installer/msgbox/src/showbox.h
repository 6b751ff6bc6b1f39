// Shows the box the command line describes, as the program "MsgBox" does.
#pragma once

#include "msgboxargs.h"

#include <optional>

namespace msgbox {

// The answer (kFirstButton or kSecondButton); nothing when no box can be shown (no display).
std::optional<int> ShowBox(const Box &box);

} // namespace msgbox
