/*
 * Starts outside programs for the tool without waiting for them, and opens a written file with the
 * desktop's xdg-open. StartProgram spawns the process with the current environment and hands the
 * child to a detached thread that reaps it. Open checks the path and then goes through
 * StartProgram. Both answer an error text, or nothing on success.
 */
#include "ksdownload/desktop.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <filesystem>
#include <thread>

// The process environment, passed unchanged to each spawned program.
extern char **environ;

namespace ksdownload {

std::optional<std::string> SystemDesktop::StartProgram(const std::string &program,
                                                       const std::vector<std::string> &arguments)
{
    if (program.empty())
        return "no program is set";
    // argv points into program and arguments, so both must outlive the spawn call. Its first entry
    // is the program as given, and the list ends with the null entry that the spawn calls require.
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // A bare name such as "xdg-open" is looked up along PATH by posix_spawnp. A name with any
    // slash is used as the path it is.
    const bool search = program.find('/') == std::string::npos;
    const int error = search ? ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ)
                             : ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    // posix_spawn reports failure through its return value, not errno, so strerror is given that
    // code.
    if (error != 0)
        return "'" + program + "': " + std::strerror(error);
    // Not awaited, but reaped when it ends.
    std::thread([pid] {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }).detach();
    return std::nullopt;
}

std::optional<std::string> SystemDesktop::Open(const std::string &path)
{
    std::error_code ec;
    // Only a full path to an existing regular file is passed on. The error_code keeps
    // is_regular_file from throwing, and a failed lookup counts as not a file. The path goes as
    // one argument, with no shell in between.
    if (!std::filesystem::path(path).is_absolute() || !std::filesystem::is_regular_file(path, ec))
        return "'" + path + "' is not a file";
    return StartProgram("xdg-open", {path});
}

} // namespace ksdownload
