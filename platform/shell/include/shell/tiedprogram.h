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

// A child that goes on in this program's own code (a box drawn in a process of its own) and lives no
// longer than the thread that forks it, as the programs above: 0 in the child, the child's id in
// the starter, -1 when none could be made (errno says why). In the child every signal this process
// handles takes its default action again (the starter's handlers would act on the starter's
// descriptors); a child whose starter went before the tie was made ends at once.
pid_t ForkTied();

// From now on, the children that this process's libraries fork without an exec (SDL draws its
// message box in one) are tied the same way, at their start. Once a process is enough.
void TieForkedChildren();

} // namespace shell
