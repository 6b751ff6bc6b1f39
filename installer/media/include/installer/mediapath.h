// Installer paths are written the Windows way ("MainMedia\logoL.tga", "%s\strings.txt"), relative to
// the disk program's folder. This turns them into paths the system can open.
#pragma once

#include <string>
#include <string_view>

namespace installer {

// Backslashes become "/", a doubled separator loses one of its two, and each component that does
// not exist as written matches an entry whose name differs only in case (disks written on Windows
// do not keep the case the strings give).
std::string LocalPath(std::string_view installerPath);

} // namespace installer
