// A virtual X server of a test's own (Xvfb, which must be installed), on a display number it picks
// itself: programs a test starts there show their windows as on a user's desktop, whatever DISPLAY
// the test itself runs with.
#pragma once

#include "testsupport/program.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace testsupport {

// Ended by End, or when the object goes. `options` go to the server (e.g. "-audit"), its error
// output into `log` when one is named.
class VirtualDisplay {
public:
    explicit VirtualDisplay(std::vector<std::string> options = {}, const std::filesystem::path &log = {})
    {
        int ready[2] = {-1, -1};
        if (::pipe(ready) != 0)
            return;
        // -noreset: a server that resets when its last client leaves closes the connections it
        // has not yet set up, and a program starting as a test's short-lived client leaves would
        // find the display not answering.
        std::vector<std::string> command = {"Xvfb",     "-displayfd", "3",   "-screen", "0", "1024x768x24",
                                            "-nolisten", "tcp",        "-noreset"};
        command.insert(command.end(), options.begin(), options.end());
        std::vector<char *> argv;
        for (std::string &part : command)
            argv.push_back(part.data());
        argv.push_back(nullptr);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(ready[1], 3);
            const int errors = log.empty() ? ::open("/dev/null", O_WRONLY) : ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(errors, STDERR_FILENO);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(ready[1]);
        // The number comes once the server takes connections.
        std::string number;
        for (char c = 0; ::read(ready[0], &c, 1) == 1 && c != '\n';)
            number += c;
        ::close(ready[0]);
        if (!number.empty())
            m_name = ":" + number;
    }
    ~VirtualDisplay() { End(); }
    VirtualDisplay(const VirtualDisplay &) = delete;
    VirtualDisplay &operator=(const VirtualDisplay &) = delete;

    const std::string &Name() const { return m_name; }
    void End()
    {
        if (m_pid <= 0)
            return;
        // A safety net only: the machine may be busy with other builds and tests.
        constexpr std::chrono::seconds limit{60};
        ::kill(m_pid, SIGTERM);
        if (!WaitForExit(m_pid, limit)) {
            ::kill(m_pid, SIGKILL);
            (void)WaitForExit(m_pid, limit);
        }
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    std::string m_name;
};

} // namespace testsupport
