// basSearch: the search options and search types of a run, and the display adapter for the
// graphics-driver search.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace display {
struct Environment;
}

namespace Kestrune {

class Client;

// Data views.
inline constexpr int16_t GamesView = 5;
inline constexpr int16_t DriversView = 6;

// Loads objSearchOptionsDOM from the SearchOptions setting (never written back). In the drivers
// view only the graphics-driver and Windows API rows ("5", "6") are included; a non-empty type
// removes the rows of every other type. True.
bool GetSearchOptions(Client &client, int16_t intView, std::string_view strAppType);

// Rebuilds objSearchTypesDOM: one `s` (s_a_type, s_a_name = the s_e_name of its first included
// row, s_processed "0") per type among the included rows, in the order of their first row. True.
bool GetSearchTypes(Client &client, int16_t intView);

// The primary display adapter: the system folder followed by the driver's file name, and its
// description, both trimmed. False, with both left as they were, when the machine has no display
// adapter (nothing is reported then).
bool GetGraphicsDetails(Client &client, std::string &strDriverPath, std::string &strDescription);
bool GetGraphicsDetails(Client &client, std::string &strDriverPath, std::string &strDescription,
                        const display::Environment &environment);

} // namespace Kestrune
