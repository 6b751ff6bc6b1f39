// The main window's eight screens: which controls each shows and which tab picture the tab strip
// takes. Plain data; MainShell::DisplayGraphics applies it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace Kestrune {

enum Screen : int16_t {
    ScreenIntroduction = 1,
    ScreenDataUpdate = 2,
    ScreenSearch = 3,
    ScreenRefresh = 4,
    ScreenGamesView = 5,
    ScreenDriversView = 6,
    ScreenDownloads = 7,
    ScreenNews = 8,
};

// Every control a screen change hides, in the order it hides them.
std::span<const std::string_view> ScreenControls();

struct ScreenShown {
    std::string_view tabPicture; // empty: the tab strip keeps its picture
    std::vector<std::string_view> controls; // in the order they are made visible
};

// What a screen shows. intView decides the search screens' buttons (6: the drivers'), and
// showPartnerLink whether the drivers view shows the partner-link button. A number outside 1 to 8
// shows nothing.
ScreenShown ControlsOfScreen(int32_t screen, int16_t intView, bool showPartnerLink);

// Whether the anti-virus badge shows: the scanner in use and "FSAV", exactly so, in its path.
bool ShowsAntiVirusBadge(bool useAVTool, std::string_view avToolPath);

// The view a legend and a search belong to: the screen itself, or intView on the search screens.
int16_t LegendView(int16_t screen, int16_t intView);

} // namespace Kestrune
