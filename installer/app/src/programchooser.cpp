// zenity and kdialog as folder choosers: the chosen folder is the program's standard output,
// read from a pipe that never blocks the reader.
#include "app/folderchooser.h"
#include "chooser_p.h"
#include "shell/tiedprogram.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace installer {

namespace {

class ProgramChooser final : public OpenChooser {
public:
    ProgramChooser(pid_t pid, int output) : m_pid(pid), m_output(output) {}
    ~ProgramChooser() override
    {
        // The installer goes while the chooser is open: the chooser goes with it.
        if (m_pid > 0) {
            (void)::kill(m_pid, SIGTERM);
            while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        ::close(m_output);
    }
    ProgramChooser(const ProgramChooser &) = delete;
    ProgramChooser &operator=(const ProgramChooser &) = delete;

    std::optional<FolderChoice> Poll() override
    {
        if (m_pid <= 0)
            return m_answer;
        ReadAvailable();
        int status = 0;
        const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
        if (done == 0 || (done < 0 && errno == EINTR))
            return std::nullopt;
        m_pid = -1;
        ReadAvailable(); // what it wrote just before it ended
        while (!m_read.empty() && (m_read.back() == '\n' || m_read.back() == '\r'))
            m_read.pop_back();
        if (done > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 && !m_read.empty())
            m_answer = {FolderChoice::Chosen, m_read};
        return m_answer;
    }

private:
    void ReadAvailable()
    {
        char buffer[512];
        for (;;) {
            const ssize_t got = ::read(m_output, buffer, sizeof buffer);
            if (got > 0)
                m_read.append(buffer, static_cast<size_t>(got));
            else if (got == 0 || errno != EINTR)
                return; // the end, or nothing more for now
        }
    }

    pid_t m_pid;
    int m_output;
    std::string m_read;
    FolderChoice m_answer{FolderChoice::Cancelled, {}};
};

// The program's standard output is the pipe's writing end; our end does not wait. The chooser only
// asks the user: it ends with the installer, however the installer ends.
std::unique_ptr<OpenChooser> Start(const std::vector<std::string> &command)
{
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return nullptr;
    (void)::fcntl(pipeFds[0], F_SETFL, ::fcntl(pipeFds[0], F_GETFL) | O_NONBLOCK);
    const shell::TiedProgram started =
        shell::StartTiedProgram(command.front(), {command.begin() + 1, command.end()}, pipeFds[1]);
    ::close(pipeFds[1]);
    if (started.pid < 0) {
        ::close(pipeFds[0]);
        return nullptr;
    }
    return std::make_unique<ProgramChooser>(started.pid, pipeFds[0]);
}

} // namespace

std::unique_ptr<OpenChooser> OpenProgramChooser(const std::string &title)
{
    const std::vector<std::vector<std::string>> choosers = {
        {"zenity", "--file-selection", "--directory", "--title=" + title},
        {"kdialog", "--getexistingdirectory", ".", "--title", title}};
    for (const auto &command : choosers) {
        if (std::unique_ptr<OpenChooser> chooser = Start(command))
            return chooser;
    }
    return std::make_unique<AnsweredChooser>(FolderChoice{});
}

} // namespace installer
