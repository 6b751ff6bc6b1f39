// What the uninstaller tells the user, in the language the game was installed in: the texts its
// record keeps (for a record of an earlier build, the string table the installation keeps,
// "Media/strings.txt" in its folder), each with a plain English text for a table that lacks it.
#pragma once

#include "uninstall/uninstall.h"

#include <string>

namespace installer {
class StringTable;
}

namespace uninstall {

// The message of the box: what was done, what stays and why.
std::string ReportText(const Result &result, const std::filesystem::path &folder, const installer::StringTable &strings);

// The message when the installer runs and nothing was done.
std::string BusyText(const installer::StringTable &strings);

} // namespace uninstall
