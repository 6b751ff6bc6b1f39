// Merges the server's patch data into the installed data document, and counts and resets what the
// merge and the user left there.
//
// The merge gives every application element `a` below c/m/d the links `l` of its application in
// the patch data and those of its updates `u` that fit its country, each update marked with
// `u_status` against the installed version ("cur"/"any" apply to it, "old", "new", "x" when it
// starts from one version while the installed one is not known) and `u_filesize_txt`.
// Every failure throws com::Error with the source of the method called.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace xml {
class Document;
}

namespace kstData {

class Patches {
public:
    // Returns the merged installed data as the text of its root element. Links and updates of an
    // earlier merge go first. An update (or an installed application) that lacks an attribute the
    // merge needs, or holds one that is not a number, is left out and described in `skipped`
    // when given; the rest of the merge goes on.
    std::string AddPatches(std::string_view matchesXml, std::string_view patchesXml, bool filterCountry,
                           std::vector<std::string> *skipped = nullptr);

    // Each returns the number found before the call and changes the document in place.
    int32_t RemoveLinks(xml::Document &document);   // links of applications; an update's own stay
    int32_t RemovePatches(xml::Document &document); // updates of applications

    // Distinct `u_id`s of the updates with status "any" or "cur" under applications whose
    // `a_manage` is "1".
    int32_t CountPatches(std::string_view patchesXml);

    // `a_dupes_q` = "1" on every application; returns their number.
    int32_t ResetManageFlags(xml::Document &document);
    // `update_q_all` = "1" on the root, `a_update_q` "0" becomes "1"; returns how many changed.
    int32_t ResetUpdateFlags(xml::Document &document);
};

} // namespace kstData
