// The server's documents of a catalogue: the application data and the patch entries.
#pragma once

#include "catalogue_p.h"

#include <functional>
#include <string>
#include <vector>

namespace collection::detail {

// The checksum the data gives for a file in one revision.
using ChecksumOf = std::function<uint32_t(const Application &, int file, int revision)>;

// kst_applicationdata with one `a` per application, in the order of their names; no white space
// between elements, so that a reader sees elements only.
std::string ApplicationDataXml(uint64_t seed, const std::vector<Application> &apps, const ChecksumOf &checksum);
// update_data with one `a` per application that has links or updates, in the order of the data.
std::string PatchDataXml(const std::vector<Application> &apps);

} // namespace collection::detail
