// basData: the element factories of the found-files tree (c / m / d / f). Each makes one element,
// appends it as the last child of `parent` and returns it; the null node when it could not be
// made. Keys come ready encoded; nothing here looks for an existing element. The counters are
// advanced before the element is made, so a failure may skip an id.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace files {
class FileSystem;
}
namespace xml {
class Node;
}

namespace brcLocator {

// c_local of a computer whose text is `text`: "1" when it names this computer, case aside.
std::string_view LocalFlag(std::string_view text);
// m_type of a drive or share whose text is `text`: the drive type of a drive text ending in ":"
// (C:), else 4, the type of a share. Throws when a drive's type is asked without a file system.
int32_t MediaType(std::string_view text, const files::FileSystem *fileSystem);

// c_id, c_name, c_text, c_local.
xml::Node AppendComputer(std::string_view text, std::string_view key, xml::Node parent, int32_t &counter);
// m_id, m_name, m_text, m_type. `fileSystem` answers the drive type; without one, a drive's
// m_type is left out. `known`, when given, keeps the types answered by drive text, so that a job
// that appends many drive elements (a refresh: one a listed file) asks the file system once a drive.
xml::Node AppendMedia(std::string_view text, std::string_view key, xml::Node parent, int32_t &counter,
                      const files::FileSystem *fileSystem, std::unordered_map<std::string, int32_t> *known = nullptr);
// d_id, d_name, d_text.
xml::Node AppendFolder(std::string_view text, std::string_view key, xml::Node parent, int32_t &counter);
// f_name, f_text.
xml::Node AppendFile(std::string_view text, std::string_view key, xml::Node parent);
// The same element as markup for xml::Node::AppendMarkup, added to `markup`: the walk's many
// files cost a few bytes each that way. False, with `markup` as it was, when a text cannot be
// written in XML: AppendFile then reports it.
bool AppendFileMarkup(std::string &markup, std::string_view text, std::string_view key);
// The start tag of AppendFolder's element as markup, without its closing ">" or "/>"; the counter
// is advanced only when the texts can be written.
bool AppendFolderMarkup(std::string &markup, std::string_view text, std::string_view key, int32_t &counter);

} // namespace brcLocator
