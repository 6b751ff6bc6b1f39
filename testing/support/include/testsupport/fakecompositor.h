// A Wayland display's socket in a runtime folder, as a session may leave it: a compositor that
// answers a round trip, or one that does not (nothing at the name, a socket nobody listens on, one
// that takes the connection and never answers).
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

namespace testsupport {

class FakeCompositor {
public:
    enum class Kind { Nothing, NobodyListens, NeverAnswers, Answers };

    FakeCompositor(const std::string &folder, const std::string &name, Kind kind) : m_path(folder + "/" + name)
    {
        if (kind == Kind::Nothing)
            return;
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, m_path.c_str(), sizeof address.sun_path - 1);
        ::bind(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
        if (kind == Kind::NobodyListens)
            return;
        ::listen(m_fd, 16);
        if (kind == Kind::Answers)
            m_answering = std::thread([fd = m_fd] { Answer(fd); });
    }
    ~FakeCompositor()
    {
        if (m_fd >= 0)
            ::shutdown(m_fd, SHUT_RDWR); // ends a blocked accept()
        if (m_answering.joinable())
            m_answering.join();
        if (m_fd >= 0)
            ::close(m_fd);
        ::unlink(m_path.c_str());
    }
    FakeCompositor(const FakeCompositor &) = delete;
    FakeCompositor &operator=(const FakeCompositor &) = delete;

private:
    // Each client's sync request (object 1, opcode 0, a new callback) gets the callback's done
    // event (the new object, opcode 0, a serial).
    static void Answer(int listening)
    {
        for (int client; (client = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC)) >= 0; ::close(client)) {
            uint32_t request[3] = {};
            if (::recv(client, request, sizeof request, MSG_WAITALL) != ssize_t(sizeof request))
                continue;
            const uint32_t done[3] = {request[2], uint32_t(sizeof done) << 16, 1};
            (void)!::send(client, done, sizeof done, MSG_NOSIGNAL);
        }
    }

    std::string m_path;
    int m_fd = -1;
    std::thread m_answering;
};

} // namespace testsupport
