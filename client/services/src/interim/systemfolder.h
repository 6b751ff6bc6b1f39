// The system folder as a Windows path ending in "\": the C: drive's windows\system32\ when the
// drive table has a C: drive (a Wine prefix), else the machine's library folder under Z:.
#pragma once

#include <string>

namespace sysinfo {

std::string SystemFolder();

} // namespace sysinfo
