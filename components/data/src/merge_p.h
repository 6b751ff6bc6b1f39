// Shared by the two merges.
#pragma once

#include "xml/xml.h"

#include <functional>
#include <string_view>

namespace kstData {

// Every application element `a` that is a child of a `d` child of an `m` child of a `c` anywhere
// below the root element, in document order. Applications anywhere else take no part.
void ForEachInstalledApplication(const xml::Document &installed, const std::function<void(xml::Node &)> &visit);

// A document loaded from text; throws com::Error ObjectNotSetError when the text does not parse
// (the caller then has no document to work on).
xml::Document LoadOrFail(std::string_view text);

// The document's root element; throws com::Error ObjectNotSetError when it has none (a text that
// did not load), so a caller never takes an empty document for one with nothing to change.
xml::Node RootOf(const xml::Document &document);

} // namespace kstData
