// basSearch: the search options and search types of a run, and the display adapter for the
// graphics-driver search.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace xml {
class Node;
}
namespace display {
struct Environment;
}

namespace Kestrune {

class Client;

// Data views.
inline constexpr int16_t GamesView = 5;
inline constexpr int16_t DriversView = 6;

// Loads the search options document from the SearchOptions setting (never written back). In the drivers
// view only the graphics-driver and Windows API rows ("5", "6") are included; a non-empty type
// removes the rows of every other type. True.
bool GetSearchOptions(Client &client, int16_t intView, std::string_view strAppType);

// Rebuilds the search types document: one `s` (s_a_type, s_a_name = the s_e_name of its first included
// row, s_processed "0") per type among the included rows, in the order of their first row. True.
bool GetSearchTypes(Client &client, int16_t intView);

// The primary display adapter: the system folder followed by the driver's file name, and its
// description, both trimmed. False, with both left as they were, when the machine has no display
// adapter (nothing is reported then).
bool GetGraphicsDetails(Client &client, std::string &strDriverPath, std::string &strDescription);
bool GetGraphicsDetails(Client &client, std::string &strDriverPath, std::string &strDescription,
                        const display::Environment &environment);

// Runs a search, a compare and a filter in-process, without events or timers: the installed data
// document for the search list and the application data, or "" when the run fails.
std::string InlineSearch(Client &client, const std::string &strSearchList, const std::string &strAppData,
                         const std::string &strFileTypes, const std::string &strSearchOptions);

// The client's own version against the latest the server lists. True when the client may go on
// being used; false when it may not, or when an update download was started or an already
// downloaded update opened. fRemind: whether an optional update is offered at all;
// fConfirmCurrent: whether the up-to-date message is shown.
bool IsCurrentVersion(Client &client, bool fRemind, const bool &fConfirmCurrent);

// The v_seq of the document's first `a`; -1 when there is none.
int32_t GetCurrentVersionID(Client &client, const xml::Node &objNode);
// The highest v_seq of the client program's versions (a_type "1") in the document; 0 when none.
int32_t GetLatestVersionID(Client &client, const xml::Node &objNode);

} // namespace Kestrune
