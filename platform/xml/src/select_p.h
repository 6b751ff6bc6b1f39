// Node selection: an XSL Pattern translated to XPath 1.0 and evaluated by libxml2.
#pragma once

#include "document_p.h"

#include <string_view>

namespace xml::detail {

// The nodes that `pattern` selects from `context`, in document order; only the first when
// `firstOnly`. Throws std::invalid_argument when the pattern cannot be parsed.
NodeList Select(DocumentData &owner, xmlNodePtr context, std::string_view pattern, bool firstOnly);
// How many nodes Select would give, without a handle for any of them.
size_t Count(xmlNodePtr context, std::string_view pattern);

} // namespace xml::detail
