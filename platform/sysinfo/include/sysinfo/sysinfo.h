// What the system says of itself, one place for every library.
#pragma once

#include <optional>
#include <string>

namespace sysinfo {

// The computer's name: the host name without its domain ("build7" of "build7.example.org"), in
// the case the system gives it; nothing when the system gives none.
std::optional<std::string> ComputerName();

} // namespace sysinfo
