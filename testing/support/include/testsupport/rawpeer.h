// A loopback peer that answers every connection with fixed bytes, whatever was asked: answers no
// HTTP library sends (a head cut short, a proxy's tunnel grant). After its answer it hangs up, or
// holds the connection open until the peer goes (a server that stops sending).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class RawPeer {
public:
    enum class After { HangUp, Hold };

    explicit RawPeer(std::string answer, After after = After::HangUp) : m_answer(std::move(answer)), m_after(after)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr *>(&address), size) != 0 ||
            ::listen(m_listen, 4) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&address), &size) != 0)
            throw std::runtime_error("the raw peer cannot listen");
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~RawPeer()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_listen);
    }
    RawPeer(const RawPeer &) = delete;
    RawPeer &operator=(const RawPeer &) = delete;

    // "http://127.0.0.1:<port>" + path
    std::string Url(const std::string &path = {}) const
    {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }

    // The connections given the answer so far.
    size_t Answered() const { return m_answered; }

private:
    void Serve()
    {
        std::vector<int> held;
        while (!m_stop) {
            pollfd ready{m_listen, POLLIN, 0};
            if (::poll(&ready, 1, 20) <= 0)
                continue;
            const int peer = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (peer < 0)
                continue;
            std::string request;
            char buffer[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::read(peer, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                request.append(buffer, static_cast<size_t>(n));
            }
            [[maybe_unused]] const ssize_t sent = ::write(peer, m_answer.data(), m_answer.size());
            ++m_answered;
            if (m_after == After::Hold)
                held.push_back(peer);
            else
                ::close(peer);
        }
        for (const int peer : held)
            ::close(peer);
    }

    std::string m_answer;
    After m_after;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop = false;
    std::atomic<size_t> m_answered = 0;
    std::thread m_thread;
};

} // namespace testsupport
