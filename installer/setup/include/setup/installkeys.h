// The registry keys of the installation: the game's own key (the current user's), where the disk's
// values and the installed folder are kept, and its uninstall entry (the machine's).
#pragma once

namespace installer {

inline constexpr const char *kGameKey = "SOFTWARE\\Orrindale\\Tesselund";
inline constexpr const char *kUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tesselund";

} // namespace installer
