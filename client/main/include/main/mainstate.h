// The main window's state that all its parts share. MainShell holds it; each part takes it by
// reference, so a handler of one part sees at once what another has set (a tab click waits while
// a search run keeps the window busy).
#pragma once

#include "main/screens.h"

#include <cstdint>
#include <string_view>

namespace Kestrune {

// The module that the window's procedures report their failures from.
inline constexpr std::string_view MainModule = "frmMain";

struct MainState {
    // A run, an update or a handler is under way: the others wait.
    bool fBusy = false;
    // The data update under way was started by the automation tick, not by the user.
    bool fAutomatedRun = false;
    // The screen shown, and the data view the search screens belong to.
    int16_t intScreen = ScreenGamesView;
    int16_t intView = ScreenGamesView;
};

} // namespace Kestrune
