// The test server as a process of its own (kestrune-testserver beside this program), so that the
// memory a benchmark measures is the client's alone.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace Kestrune::bench {

class ServerProcess {
public:
    // Starts the server with these arguments; it reads its data while the caller goes on with its
    // own set-up. Throws std::runtime_error when it cannot start.
    explicit ServerProcess(const std::vector<std::string> &arguments);
    ~ServerProcess();
    ServerProcess(const ServerProcess &) = delete;
    ServerProcess &operator=(const ServerProcess &) = delete;

    // "127.0.0.1:<port>", once the server listens (the first call waits for the address it prints).
    // Throws std::runtime_error when it ends before it listens.
    const std::string &Domain();

private:
    pid_t m_pid = -1;
    int m_output = -1; // the server's standard output until it has printed its address
    std::string m_domain;
};

} // namespace Kestrune::bench
