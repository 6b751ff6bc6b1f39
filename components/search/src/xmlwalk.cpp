/*
 * Walks the element tree by hand through FirstChild, NextSibling and ParentNode links, skipping
 * every node that is not an element and comparing names and attribute values as plain strings; the
 * descendant walk visits each element before its children, so results come in document order.
 */
#include "xmlwalk_p.h"

namespace brcLocator {

namespace {

// Appends into one vector shared by the whole recursion rather than returning; the parent itself
// is never a candidate.
void CollectDescendants(const xml::Node &parent, std::string_view name, std::vector<xml::Node> &out)
{
    for (xml::Node child = parent.FirstChild(); child; child = child.NextSibling()) {
        if (child.Type() != xml::NodeType::Element)
            continue;
        if (child.NodeName() == name)
            out.push_back(child);
        // Recurses into every element, matched or not, so a match nested inside another match is
        // found too, right after it.
        CollectDescendants(child, name, out);
    }
}

} // namespace

std::string AttributeText(const xml::Node &element, std::string_view name)
{
    return element.GetAttribute(name).value_or("");
}

std::vector<xml::Node> ChildElements(const xml::Node &parent, std::string_view name)
{
    std::vector<xml::Node> out;
    for (xml::Node child = parent.FirstChild(); child; child = child.NextSibling())
        if (child.Type() == xml::NodeType::Element && child.NodeName() == name)
            out.push_back(child);
    return out;
}

std::vector<xml::Node> ChildElements(const xml::Node &parent)
{
    std::vector<xml::Node> out;
    for (xml::Node child = parent.FirstChild(); child; child = child.NextSibling())
        if (child.Type() == xml::NodeType::Element)
            out.push_back(child);
    return out;
}

std::vector<xml::Node> DescendantElements(const xml::Node &parent, std::string_view name)
{
    std::vector<xml::Node> out;
    CollectDescendants(parent, name, out);
    return out;
}

xml::Node FindChild(const xml::Node &parent, std::string_view name, std::string_view attribute,
                    std::string_view value)
{
    for (xml::Node child = parent.FirstChild(); child; child = child.NextSibling())
        if (child.Type() == xml::NodeType::Element && child.NodeName() == name && child.GetAttribute(attribute) == value)
            return child;
    return {};
}

bool IsBelow(const xml::Node &node, const xml::Node &root)
{
    // Starts at the parent, so a node is never below itself: IsBelow(root, root) is false.
    for (xml::Node at = node.ParentNode(); at; at = at.ParentNode())
        if (at == root)
            return true;
    return false;
}

} // namespace brcLocator
