// Element walks done in code rather than by query, for the look-ups whose keys come from data: a
// value compared in code can never change what is selected, whatever quotes it holds.
#pragma once

#include "xml/xml.h"

#include <string>
#include <string_view>
#include <vector>

namespace brcLocator {

// The attribute's value, "" when it is missing.
std::string AttributeText(const xml::Node &element, std::string_view name);

// The child elements named `name` ("./name"), in document order.
std::vector<xml::Node> ChildElements(const xml::Node &parent, std::string_view name);
// Every child element, whatever its name.
std::vector<xml::Node> ChildElements(const xml::Node &parent);
// The descendant elements named `name` (".//name"), in document order.
std::vector<xml::Node> DescendantElements(const xml::Node &parent, std::string_view name);

// The first child element named `name` whose attribute `attribute` equals `value` exactly
// ("./name[@attribute='value']"); the null node when there is none.
xml::Node FindChild(const xml::Node &parent, std::string_view name, std::string_view attribute,
                    std::string_view value);

// True while `node` still hangs below `root` (it was not removed, nor any of its ancestors).
bool IsBelow(const xml::Node &node, const xml::Node &root);

} // namespace brcLocator
