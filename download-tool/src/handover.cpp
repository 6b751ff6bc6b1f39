/*
 * Hands a finished download to the desktop: StartScanner passes the file as the scanner's one
 * argument, and OpenWrittenFile opens only an existing regular file named by an absolute path.
 */
#include "handover_p.h"

#include "shell/launcher.h"

#include <filesystem>
#include <system_error>

namespace ksdownload {

std::optional<std::string> StartScanner(shell::Launcher &launcher, const std::string &scanner, const std::string &file)
{
    if (scanner.empty())
        return "no program is set";
    return launcher.StartProgram(scanner, {file});
}

std::optional<std::string> OpenWrittenFile(shell::Launcher &launcher, const std::string &file)
{
    std::error_code ec;
    // The error_code overload keeps the check from throwing, so a failed check counts as not a
    // file.
    if (!std::filesystem::path(file).is_absolute() || !std::filesystem::is_regular_file(file, ec))
        return "'" + file + "' is not a file";
    return launcher.Open(file);
}

} // namespace ksdownload
