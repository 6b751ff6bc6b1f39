// Merges the server's rating data into the installed data document.
//
// Every rating group `r` that holds a score `rs` for an installed application is copied, once,
// under the first such application element (below c/m/d); every score of the application's groups
// gets `rs_status` against the installed version ("x", "N/A", "old", "cur", "new"), `rs_percent`
// (of the group's maximum, or of its highest score when it has none) and `rs_highest`.
// Every failure throws com::Error with the source of the method called.
#pragma once

#include <cstdint>
#include <string_view>

namespace xml {
class Document;
class Node;
}

namespace kstData {

class Ratings {
public:
    // Merges into a copy of matches's document (groups of an earlier merge dropped) and, on
    // success, points matches at the copy's root element; the given element stays unchanged.
    // Returns the number of distinct groups in the merged data.
    int32_t AddRatings(xml::Node &matches, std::string_view ratingsXml);

    // Removes every group; returns how many there were.
    int32_t RemoveRatings(xml::Document &document);

    // Distinct `r_id`s of the groups in the text.
    int32_t CountRatings(std::string_view ratingsXml);
};

} // namespace kstData
