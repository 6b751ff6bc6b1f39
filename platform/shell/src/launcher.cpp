/*
 * Forwards SystemLauncher's two methods unchanged to the free functions of shell.h, which do the
 * checking and the starting.
 */
#include "shell/launcher.h"

#include "shell/shell.h"

namespace shell {

std::optional<std::string> SystemLauncher::Open(const std::string &text) { return shell::Open(text); }

std::optional<std::string> SystemLauncher::StartProgram(const std::string &program,
                                                        const std::vector<std::string> &arguments)
{
    return shell::StartProgram(program, arguments);
}

} // namespace shell
