// A program that lives no longer than the process that starts it: the kernel ends it (SIGKILL) as
// soon as its starter is gone, however the starter goes (its own end, a signal, a kill). For
// programs that only ask the user something: once the asker is gone nobody reads the answer, and
// the question must not stay on the screen.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace shell {

struct TiedProgram {
    pid_t pid = -1;    // -1 when it did not start
    std::string error; // why not
};

// Starts `program` (a name without "/" is looked up in PATH) with the argument list, in the current
// folder with this process's environment; `output`, when not -1, becomes its standard output. The
// caller reaps it (waitpid). The kernel takes the end of the thread that started it for its
// starter's end: that thread waits for it, or lives at least as long.
TiedProgram StartTiedProgram(const std::string &program, const std::vector<std::string> &arguments, int output = -1);

} // namespace shell
