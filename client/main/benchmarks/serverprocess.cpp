#include "serverprocess.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace Kestrune::bench {

ServerProcess::ServerProcess(const std::vector<std::string> &arguments)
{
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "kestrune-testserver";
    std::vector<char *> argv{const_cast<char *>(program.c_str())};
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0)
        throw std::runtime_error("cannot make a pipe for the test server");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const int spawned = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        throw std::runtime_error("cannot start " + program);
    }
    m_output = out[0];
}

const std::string &ServerProcess::Domain()
{
    if (m_output < 0)
        return m_domain;
    // It prints its address ("http://127.0.0.1:<port>/") once it listens.
    std::string line;
    char c = 0;
    while (::read(m_output, &c, 1) == 1 && c != '\n')
        line += c;
    ::close(m_output);
    m_output = -1;
    const std::string scheme = "http://";
    if (!line.starts_with(scheme) || !line.ends_with("/"))
        throw std::runtime_error("the test server did not start: \"" + line + "\"");
    m_domain = line.substr(scheme.size(), line.size() - scheme.size() - 1);
    return m_domain;
}

ServerProcess::~ServerProcess()
{
    if (m_output >= 0)
        ::close(m_output);
    ::kill(m_pid, SIGTERM);
    ::waitpid(m_pid, nullptr, 0);
}

} // namespace Kestrune::bench
