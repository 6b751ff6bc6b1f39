#pragma once

#include "collection/collection.h"

#include <string>
#include <vector>

namespace collection::detail {

// The truth file's text: a heading line, then one installation a line, its fields between tabs.
std::string TruthText(const std::vector<Installation> &installations);

} // namespace collection::detail
