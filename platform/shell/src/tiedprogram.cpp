#include "shell/tiedprogram.h"

#include <algorithm>
#include <atomic>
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

// In a child just forked from `starter`, before anything else: only calls that are safe in a signal
// handler. 0, or why the tie could not be made; a child whose starter is gone already ends here.
int TieToStarter(pid_t starter)
{
    // The starter's handlers would act on the starter's descriptors from here: every handled
    // signal takes its default action (an ignored one stays ignored).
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
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
        return errno;
    // The starter may have gone between the fork and the tie: the kernel sends it nothing then.
    if (::getppid() != starter)
        ::_exit(127);
    return 0;
}

// The fork of ForkTied; in the child, `tieError` says whether the tie was made.
pid_t ForkAndTie(int &tieError)
{
    // No signal is handled between the fork and the child's reset of the handlers.
    sigset_t all;
    sigset_t formerMask;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &formerMask);
    const pid_t starter = ::getpid();
    const pid_t pid = ::fork();
    tieError = pid == 0 ? TieToStarter(starter) : 0;
    const int forkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &formerMask, nullptr);
    errno = forkError;
    return pid;
}

TiedProgram Failed(const std::string &program, int error)
{
    return {-1, "Cannot start '" + program + "': " + std::strerror(error)};
}

// What the fork handlers, plain functions, can reach: the forking process's id, taken as it forks.
std::atomic<pid_t> g_forking{0};

void BeforeFork() { g_forking = ::getpid(); }

void InForkedChild()
{
    if (TieToStarter(g_forking) != 0)
        ::_exit(127);
}

} // namespace

pid_t ForkTied()
{
    int tieError = 0;
    const pid_t pid = ForkAndTie(tieError);
    if (pid == 0 && tieError != 0)
        ::_exit(127);
    return pid;
}

void TieForkedChildren()
{
    static const bool tied = ::pthread_atfork(BeforeFork, nullptr, InForkedChild) == 0;
    (void)tied;
}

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

    int tieError = 0;
    const pid_t pid = ForkAndTie(tieError);
    if (pid == 0) {
        // Up to the exec; why it failed goes to `report` (closed by the exec on success).
        int error = tieError;
        if (error == 0 && output >= 0 && ::dup2(output, STDOUT_FILENO) < 0)
            error = errno;
        if (error == 0) {
            ::execv(path->c_str(), argv.data());
            error = errno;
        }
        [[maybe_unused]] const auto written = ::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    const int forkError = errno;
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
