// What the client asks of the application data document (every application an "a" element), answered
// from the text it was loaded from while that text stands for it (xml::Document::LoadedText): the
// tree of a large database is then built only for a reader that needs more. Each answer is the one
// the tree would give.
#pragma once

#include "xml/xml.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Kestrune {

// How many elements "//a" selects from the document element; HoldsApplications: whether any.
size_t CountApplications(const xml::Document &data);
bool HoldsApplications(const xml::Document &data);
// An attribute of the document element: nullopt when it has none of that name or there is none.
std::optional<std::string> RootAttribute(const xml::Document &data, std::string_view name);
// The document element's name: nullopt when there is none.
std::optional<std::string> RootName(const xml::Document &data);

} // namespace Kestrune
