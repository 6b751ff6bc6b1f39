// What the system says of itself, one place for every library.
#pragma once

#include <optional>
#include <string>

namespace files {
struct Environment;
}

namespace sysinfo {

// The computer's name: the host name without its domain ("build7" of "build7.example.org"), in
// the case the system gives it; nothing when the system gives none.
std::optional<std::string> ComputerName();

// The system folder as a Windows path ending in "\": "C:\windows\system32\" when the drive table
// has a C: drive (a Wine prefix), else the machine's library folder under Z:
// ("Z:\usr\lib\x86_64-linux-gnu\"). `libraryFolder` stands in for the folder the C library was
// loaded from when given.
std::string SystemFolder();
std::string SystemFolder(const files::Environment &environment, const std::string &libraryFolder = {});

} // namespace sysinfo
