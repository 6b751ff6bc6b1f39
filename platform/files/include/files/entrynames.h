// Names of entries that a package or a record places below a folder, "/" and "\" alike between
// folders: which ones stay below it, and their parts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace files {

// An entry name that may be placed below a folder: relative, no drive letter, no ".." part, no
// control character (a line feed would split a line of a list of entries).
bool IsSafeEntryName(const std::string &name);
// The parts of an entry name, "/" and "\" alike; empty and "." parts are dropped.
std::vector<std::string> EntryNameParts(const std::string &name);
// The parts of a name split at any of `separators` (not empty); empty and "." parts are dropped.
std::vector<std::string> NameParts(const std::string &name, std::string_view separators);
// A control character: a line feed or carriage return would start a new line of a list of
// entries, and none belongs in a file name.
bool HasControlCharacter(const std::string &text);
// A link target that, seen from the link's folder, stays inside the folder the entries are below.
bool IsSafeLinkTarget(const std::string &linkName, const std::string &target);

} // namespace files
