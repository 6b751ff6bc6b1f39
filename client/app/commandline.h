// kestrune's command line, read before any window opens: nothing, or the login server
// ("host", "host:port", "https://host:port"); --help and --version answer and end the program; any
// other argument that starts with "-", or one that cannot name a host, is refused.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Kestrune::app {

struct CommandLine {
    enum class Action { Run, Help, Version, Refuse };
    Action action = Action::Run;
    std::string loginServer; // Run: as given, empty for none (the saved one is used)
    std::string answer;      // Help, Version: for standard output; Refuse: one line for standard error
};

// arguments: those after the program's name.
CommandLine ReadCommandLine(const std::vector<std::string> &arguments);

// Whether the text can name a login server: a host name or address, with an optional port and an
// optional "http://" or "https://" before it (and "/" after it).
bool CanBeLoginServer(std::string_view text);

} // namespace Kestrune::app
