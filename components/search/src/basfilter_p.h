// basFilter: the rules that narrow the candidate versions (v) of one installation (a) down to one
// version or a label. They change only the installation they are given and its candidates.
//
// A measure that cannot be read (missing, or not a number) is reported and counts as 0 for that
// candidate alone, never as the value of the candidate before it.
#pragma once

#include <cstdint>
#include <string>

namespace xml {
class Node;
}

namespace brcLocator {

// Applies the rules selected by `options` in bit order, then labels the installation by the
// candidates left: none "0"/"N/A"/"0"/"0", one its own v_id, v_name, v_seq, v_cid, several
// "-1"/"Unknown Version"/"-1"/"0". Returns the installation's v_id.
std::string FilterVersions(xml::Node application, int16_t options);

// The removal rules: the number of candidates removed, -1 (and nothing changed) with fewer than
// two. None removes the best candidate, so none empties an installation.
int16_t RemoveLowestVersionWeights(xml::Node application);
int16_t RemoveHighestMissingFiles(xml::Node application);
int16_t RemoveLowestFileCount(xml::Node application);
// Keeps only the first candidate, relabelled "Multiple Matches" (fully matched) or "Unknown
// Version", with its former v_id in v_guess.
int16_t RemoveDuplicateMatches(xml::Node application);
// Relabels every candidate that is not fully matched (v_act != v_max); the number of candidates.
int16_t FlagAsUnknown(xml::Node application);
// Proposes a_manage "0" when a candidate is incomplete (f_act != f_max); the number of candidates.
int16_t FlagAsUnmanaged(xml::Node application);

// The bounds of the removal rules, over all candidates.
double GetBestWeight(const xml::Node &application);    // highest v_weight, 0 when none above 0
int32_t GetBestFileDiff(const xml::Node &application); // fewest missing files
int32_t GetMaxFileDiff(const xml::Node &application);  // most missing files, 0 when none above 0
int32_t GetBestFileCount(const xml::Node &application); // highest f_max, 0 when none above 0

} // namespace brcLocator
