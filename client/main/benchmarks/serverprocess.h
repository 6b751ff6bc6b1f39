// The test server as a process of its own (kestrune-testserver beside this program), so that the
// memory a benchmark measures is the client's alone.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace Kestrune::bench {

class ServerProcess {
public:
    // Starts the server with these arguments and waits for the address it prints. Throws
    // std::runtime_error when it cannot start or ends before it listens.
    explicit ServerProcess(const std::vector<std::string> &arguments);
    ~ServerProcess();
    ServerProcess(const ServerProcess &) = delete;
    ServerProcess &operator=(const ServerProcess &) = delete;

    // "127.0.0.1:<port>"
    const std::string &Domain() const { return m_domain; }

private:
    pid_t m_pid = -1;
    std::string m_domain;
};

} // namespace Kestrune::bench
