// The folders our programs keep for the user, and the folders the settings name, as the programs
// use them.
#pragma once

#include <string>
#include <string_view>

namespace files {

// Where the programs write for the user (Data, Patches, error.log): $KESTRUNE_DATA, else
// ${XDG_DATA_HOME:-$HOME/.local/share}/kestrune. The client and the download tool share it, so a
// default patch folder is the same for both.
std::string ApplicationFolder();

// A folder or file as a setting keeps it, as the Linux path to use: settings hold Linux paths,
// but a Windows form ("Z:\home\ann\Patches", "C:\Games") kept by an earlier version goes through
// the drive table. Text that is neither comes back unchanged.
std::string LocalPath(std::string_view stored);

} // namespace files
