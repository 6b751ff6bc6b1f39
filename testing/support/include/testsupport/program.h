// A program started by a test as a user starts it, and its end waited for on the process itself
// (a pidfd), not by looking again and again.
#pragma once

#include "testsupport/waituntil.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// The program a command names: a path as it is, a name looked up in PATH; empty when none is found.
inline std::string ProgramPath(const std::string &name)
{
    if (name.find('/') != std::string::npos)
        return name;
    const char *path = std::getenv("PATH");
    for (std::string_view rest = path ? path : "/usr/bin:/bin"; !rest.empty();) {
        const size_t colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        const std::string candidate = std::string(folder.empty() ? "." : folder) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// Starts command[0] (a path, or a name looked up in PATH) with the rest as its arguments, its error
// output into `errors` and, when one is named, its standard output into `output` (each made anew);
// its pid. A program that cannot be started ends with 127. Between the fork and the exec the child
// makes only async-signal-safe calls: a test may start a program while threads of its own run (a
// lock one of them held at the fork would never be let go in the child).
inline pid_t StartProgram(const std::vector<std::string> &command, const std::filesystem::path &errors,
                          const std::filesystem::path &output = {})
{
    const std::string program = command.empty() ? std::string() : ProgramPath(command[0]);
    std::vector<char *> argv;
    for (const std::string &argument : command)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(err, STDERR_FILENO);
        if (!output.empty()) {
            const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(out, STDOUT_FILENO);
        }
        if (!program.empty())
            ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    return child;
}

// The exit status of a child once it has ended (128 + the signal that ended it), or nothing when
// it had not ended within `limit` (it runs on).
inline std::optional<int> WaitForExit(pid_t pid, std::chrono::milliseconds limit = GenerousWait)
{
    const int handle = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (handle < 0)
        return std::nullopt;
    for (const auto end = std::chrono::steady_clock::now() + limit;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd ended{handle, POLLIN, 0};
        const int ready = ::poll(&ended, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
        if (ready < 0 && errno == EINTR)
            continue;
        break;
    }
    ::close(handle);
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG) != 0 || info.si_pid != pid)
        return std::nullopt;
    return info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
}

} // namespace testsupport
