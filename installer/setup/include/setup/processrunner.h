// Starting other programs: the message-box program, the game, the uninstaller, the additional
// installations and the disk program. Programs get an argument list, never a shell command line.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace installer {

class ProcessRunner {
public:
    virtual ~ProcessRunner();
    // Without wait: 0 once started. With wait: the program's exit code (128 + the signal when a
    // signal ended it). Nothing when it could not be started.
    virtual std::optional<int> Run(const std::string &program, const std::vector<std::string> &arguments,
                                   bool wait) = 0;
    // A program that only asks the user something (a message box), waited for as Run with wait. It
    // ends with this process, however this process ends: nobody would read its answer then. A
    // runner that starts nothing itself (a test's) takes it as Run; one that wraps another hands it
    // on as Ask.
    virtual std::optional<int> Ask(const std::string &program, const std::vector<std::string> &arguments);
};

// posix_spawnp (a name without "/" is searched in PATH) in the current directory with this process's environment; while it waits it polls
// every 100 ms and calls `idle` between polls (the installer keeps its window drawn there). What Ask
// starts is tied to this process by the kernel (shell::StartTiedProgram).
class SpawnProcessRunner : public ProcessRunner {
public:
    explicit SpawnProcessRunner(std::function<void()> idle = {}) : m_idle(std::move(idle)) {}
    std::optional<int> Run(const std::string &program, const std::vector<std::string> &arguments, bool wait) override;
    std::optional<int> Ask(const std::string &program, const std::vector<std::string> &arguments) override;

private:
    std::optional<int> WaitFor(pid_t pid);

    std::function<void()> m_idle;
};

} // namespace installer
