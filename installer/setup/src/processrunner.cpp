/*
 * Runs external programs and waits for them by polling, so an idle callback can run while a child
 * is alive. The base Ask runs with waiting on through Run; SpawnProcessRunner spawns with
 * posix_spawnp, has its own Ask that starts the program through shell::StartTiedProgram, and both
 * waiting paths end in WaitFor.
 */
#include "setup/processrunner.h"

#include "shell/tiedprogram.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <thread>

extern char **environ;

namespace installer {

ProcessRunner::~ProcessRunner() = default;

std::optional<int> ProcessRunner::Ask(const std::string &program, const std::vector<std::string> &arguments)
{
    return Run(program, arguments, true);
}

std::optional<int> SpawnProcessRunner::Run(const std::string &program, const std::vector<std::string> &arguments,
                                           bool wait)
{
    std::vector<char *> argv;
    // The program doubles as argv[0]; the pointers stay valid because program and arguments
    // outlive the spawn call.
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return std::nullopt;
    if (!wait) {
        // Reaped in the background so that no zombie stays behind.
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
        // Without waiting, 0 means only that the spawn succeeded, not the child's exit status.
        return 0;
    }
    return WaitFor(pid);
}

std::optional<int> SpawnProcessRunner::Ask(const std::string &program, const std::vector<std::string> &arguments)
{
    const shell::TiedProgram started = shell::StartTiedProgram(program, arguments);
    if (started.pid < 0)
        return std::nullopt;
    return WaitFor(started.pid);
}

std::optional<int> SpawnProcessRunner::WaitFor(pid_t pid)
{
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (done < 0 && errno != EINTR)
            return std::nullopt;
        // A result of 0 means the child still runs; EINTR also falls through here and is polled
        // again.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (m_idle)
            m_idle();
    }
}

} // namespace installer
