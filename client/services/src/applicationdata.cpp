#include "services/applicationdata.h"

#include "xml/reader.h"

namespace Kestrune {

namespace {

struct Enough {};

// What an unprefixed name in a pattern selects: an element of that name in no namespace.
bool IsApplication(const xml::ElementStart &element)
{
    return element.Name() == "a" && element.NamespaceUri().empty();
}

// Counts the applications of the loaded text, stopping at `enough`. The text was found
// well-formed when it was loaded.
size_t CountInText(const std::string &text, size_t enough)
{
    size_t count = 0;
    std::string error;
    try {
        xml::ScanElements(text,
                          [&](const xml::ElementStart &element) {
                              if (IsApplication(element) && ++count == enough)
                                  throw Enough{};
                          },
                          error);
    } catch (const Enough &) {
    }
    return count;
}

} // namespace

size_t CountApplications(const xml::Document &data)
{
    if (const auto text = data.LoadedText())
        return CountInText(*text, 0);
    const xml::Node root = data.DocumentElement();
    return root ? root.CountNodes("//a") : 0;
}

bool HoldsApplications(const xml::Document &data)
{
    if (const auto text = data.LoadedText())
        return CountInText(*text, 1) > 0;
    const xml::Node root = data.DocumentElement();
    return root && root.SelectSingleNode("//a");
}

namespace {

// What `read` takes from the document element of the loaded text, or `readNode` from the tree's
// when there is no text.
template <typename Read, typename ReadNode>
std::optional<std::string> FromRoot(const xml::Document &data, Read read, ReadNode readNode)
{
    const auto text = data.LoadedText();
    if (!text) {
        const xml::Node root = data.DocumentElement();
        return root ? readNode(root) : std::nullopt;
    }
    std::optional<std::string> value;
    std::string error;
    try {
        xml::ScanElements(*text,
                          [&](const xml::ElementStart &element) {
                              value = read(element);
                              throw Enough{};
                          },
                          error);
    } catch (const Enough &) {
    }
    return value;
}

} // namespace

std::optional<std::string> RootAttribute(const xml::Document &data, std::string_view name)
{
    return FromRoot(
        data, [name](const xml::ElementStart &root) { return root.GetAttribute(name); },
        [name](const xml::Node &root) { return root.GetAttribute(name); });
}

std::optional<std::string> RootName(const xml::Document &data)
{
    return FromRoot(
        data, [](const xml::ElementStart &root) { return std::optional<std::string>(root.Name()); },
        [](const xml::Node &root) { return std::optional<std::string>(root.NodeName()); });
}

} // namespace Kestrune
