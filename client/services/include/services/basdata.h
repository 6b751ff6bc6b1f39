// basData: the client's routines over its data documents: the patch refresh of both installed-data
// stores, the duplicate and changed-version checks after a games search, and the date of the
// application data.
#pragma once

#include "xml/xml.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace logger {
class ErrorEntry;
}

namespace Kestrune {

class Client;

// Sets the attribute on every element the query selects under the document's root; a failure
// goes to `errors` as a routine's (the procedure goes on).
void SetAllAttributes(logger::ErrorEntry &errors, std::string_view strQuery, std::string_view strAttribute,
                      std::string_view strValue, xml::Document &objDOM);
// The same on elements already chosen (with SelectWhere), for queries that would otherwise carry a
// value of the data.
void SetAllAttributes(logger::ErrorEntry &errors, const xml::NodeList &nodes, std::string_view strAttribute,
                      std::string_view strValue);

// The elements a fixed query selects under `from` whose attributes equal the given values: the way
// to find "the a with this a_id" without putting the value into the query.
xml::NodeList SelectWhere(const xml::Node &from, std::string_view query,
                          std::initializer_list<std::pair<std::string_view, std::string_view>> equal);

// For each computer of the search results, each application installed more than once with
// a_dupes_q "1" goes to the multiple-installations window with its copies. True.
bool CheckDuplicates(Client &client);
// Each application with a_update_q "1" whose identified version differs from the previous run's
// goes to the changed-version window, while its a_update_q is still "1".
bool CheckUpdates(Client &client);

// Refreshes the patch data of the game and then the driver store from the server, and reloads
// the user data document from the store of the view. Returns the patches that apply to managed
// applications in both stores. A store whose refresh fails at some step is left as it was, and
// `complete`, when given, is set false (else true).
// `betweenRequests` runs between two of the server requests (a caller that holds its window busy
// lets the window's messages run there).
int32_t UpdatePatches(Client &client, int16_t intView, const std::function<void()> &betweenRequests = {},
                      bool *complete = nullptr);

// The application data's `created` date in the working format, or "n/a".
std::string LastDatabaseUpdate(Client &client);

} // namespace Kestrune
