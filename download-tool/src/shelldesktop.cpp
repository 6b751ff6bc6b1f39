#include "ksdownload/shelldesktop.h"

#include "shell/shell.h"

#include <filesystem>
#include <system_error>

namespace ksdownload {

std::optional<std::string> ShellDesktop::StartProgram(const std::string &program,
                                                      const std::vector<std::string> &arguments)
{
    if (program.empty())
        return "no program is set";
    return shell::StartProgram(program, arguments);
}

std::optional<std::string> ShellDesktop::Open(const std::string &path)
{
    // The shell layer would also open web addresses and folders; the tool only ever opens the
    // file it has just written.
    std::error_code ec;
    if (!std::filesystem::path(path).is_absolute() || !std::filesystem::is_regular_file(path, ec))
        return "'" + path + "' is not a file";
    return shell::Open(path);
}

} // namespace ksdownload
