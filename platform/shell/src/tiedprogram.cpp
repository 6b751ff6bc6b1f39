#include "shell/tiedprogram.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include <fcntl.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace shell {

namespace {

// The program's file, found before the fork: between the fork and the exec only calls that are
// safe in a signal handler may run, and a search of PATH is not one of them.
std::optional<std::string> Locate(const std::string &program)
{
    if (program.empty())
        return std::nullopt;
    if (program.find('/') != std::string::npos)
        return program;
    const char *path = std::getenv("PATH");
    const std::string_view folders = path != nullptr ? path : "/bin:/usr/bin";
    for (size_t start = 0; start <= folders.size();) {
        const size_t end = std::min(folders.find(':', start), folders.size());
        const std::string_view folder = folders.substr(start, end - start);
        const std::string candidate = (folder.empty() ? std::string(".") : std::string(folder)) + "/" + program;
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

// In the child, up to the exec. Why it failed goes to `report` (closed by the exec on success).
[[noreturn]] void BecomeProgram(const char *path, char *const argv[], int output, int report, pid_t starter,
                                const sigset_t &formerMask)
{
    // The starter's handlers would act on the starter's descriptors from here: until the exec, every
    // handled signal takes its default action (an ignored one stays ignored).
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN ||
            current.sa_handler == SIG_DFL)
            continue;
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        (void)::sigaction(signal, &fallback, nullptr);
    }
    int error = 0;
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
        error = errno;
    else if (::getppid() != starter)
        ::_exit(127); // the starter went before the tie was made: nobody to answer
    else if (output >= 0 && ::dup2(output, STDOUT_FILENO) < 0)
        error = errno;
    if (error == 0) {
        ::pthread_sigmask(SIG_SETMASK, &formerMask, nullptr);
        ::execv(path, argv);
        error = errno;
    }
    [[maybe_unused]] const auto written = ::write(report, &error, sizeof error);
    ::_exit(127);
}

TiedProgram Failed(const std::string &program, int error)
{
    return {-1, "Cannot start '" + program + "': " + std::strerror(error)};
}

} // namespace

TiedProgram StartTiedProgram(const std::string &program, const std::vector<std::string> &arguments, int output)
{
    const std::optional<std::string> path = Locate(program);
    if (!path)
        return Failed(program, ENOENT);
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    int report[2] = {-1, -1};
    if (::pipe2(report, O_CLOEXEC) != 0)
        return Failed(program, errno);

    // No signal is handled between the fork and the child's reset of the handlers.
    sigset_t all;
    sigset_t formerMask;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &formerMask);
    const pid_t starter = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0)
        BecomeProgram(path->c_str(), argv.data(), output, report[1], starter, formerMask);
    const int forkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &formerMask, nullptr);
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        return Failed(program, forkError);
    }
    int childError = 0;
    ssize_t got = 0;
    while ((got = ::read(report[0], &childError, sizeof childError)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    if (got == 0)
        return {pid, {}}; // the exec closed the report
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return Failed(program, got == sizeof childError ? childError : ECHILD);
}

} // namespace shell
