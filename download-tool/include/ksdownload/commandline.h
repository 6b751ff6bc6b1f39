// ksdownload's command line, read before any window opens: the client's argument file, as the
// client starts it; --help and --version answer and end the tool; any other argument that starts
// with "-" is refused. Which and how many files are given is the tool's to check (Program::Main).
#pragma once

#include <string>
#include <vector>

namespace ksdownload {

struct ToolCommandLine {
    enum class Action { Run, Help, Version, Refuse };
    Action action = Action::Run;
    std::string answer; // Help, Version: for standard output; Refuse: one line for standard error
};

// arguments: those after the program's name.
ToolCommandLine ReadToolCommandLine(const std::vector<std::string> &arguments);

} // namespace ksdownload
