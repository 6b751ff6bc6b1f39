// A loopback peer that writes its answers piece by piece, for servers no HTTP library plays: a head
// that trickles, trailer fields without end, a header line of a gibibyte, a connection reset
// half-way. Each connection, one after the other, gets the pieces its script hands out until the
// script ends (then the peer hangs up, holds the connection open or resets it) or the client hangs
// up. A paced peer lets each piece, and the end, go only once LetNext() has been called for it, and
// counts a piece sent once the client's end has received it, so that a test's clock can move with
// what the client has read.
#pragma once

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class ScriptedPeer {
public:
    // The next piece of the answer to a connection (both counted from 0); nothing once it is over.
    using Script = std::function<std::optional<std::string>(size_t connection, size_t piece)>;
    enum class After { HangUp, Hold, Reset };

    explicit ScriptedPeer(Script script, After after = After::HangUp, bool paced = false)
        : m_script(std::move(script)), m_after(after), m_paced(paced)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr *>(&address), size) != 0 ||
            ::listen(m_listen, 4) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&address), &size) != 0)
            throw std::runtime_error("the scripted peer cannot listen");
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~ScriptedPeer()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_let.notify_all();
        m_thread.join();
        ::close(m_listen);
    }
    ScriptedPeer(const ScriptedPeer &) = delete;
    ScriptedPeer &operator=(const ScriptedPeer &) = delete;

    // "http://127.0.0.1:<port>" + path
    std::string Url(const std::string &path = {}) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

    // Paced: one more piece, or the end, may go.
    void LetNext()
    {
        {
            std::lock_guard lock(m_mutex);
            ++m_piecesLet;
        }
        m_let.notify_all();
    }
    // Pieces written whole so far, over every connection; paced, each once the client's end has
    // received it.
    size_t PiecesSent() const { return m_piecesSent; }
    // Whether a client in this process has read all that came to its end of the connection being
    // answered (true when there is none). Ask on the client's own thread: its socket is found among
    // this process's descriptors, and must not be closed meanwhile.
    bool ReadByTheClient() const
    {
        const int clientPort = m_clientPort;
        if (clientPort == 0)
            return true;
        for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            const std::string name = entry.path().filename().string();
            int fd = -1;
            if (std::from_chars(name.data(), name.data() + name.size(), fd).ec != std::errc())
                continue;
            sockaddr_in local{}, remote{};
            socklen_t size = sizeof local;
            if (::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &size) != 0 || local.sin_family != AF_INET ||
                ntohs(local.sin_port) != clientPort)
                continue;
            size = sizeof remote;
            if (::getpeername(fd, reinterpret_cast<sockaddr *>(&remote), &size) != 0 || ntohs(remote.sin_port) != m_port)
                continue;
            int unread = 0;
            return ::ioctl(fd, FIONREAD, &unread) == 0 && unread == 0;
        }
        return true;
    }
    uint64_t BytesSent() const { return m_bytesSent; }
    // Connections whose answer has ended: the script's end reached, or the client gone.
    size_t Ended() const { return m_ended; }
    // The request of each connection so far, its head as sent.
    std::vector<std::string> Requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    void Serve()
    {
        std::vector<int> held;
        for (size_t connection = 0; !m_stop; ) {
            pollfd ready{m_listen, POLLIN, 0};
            if (::poll(&ready, 1, 20) <= 0)
                continue;
            sockaddr_in client{};
            socklen_t size = sizeof client;
            const int peer = ::accept4(m_listen, reinterpret_cast<sockaddr *>(&client), &size, SOCK_CLOEXEC);
            if (peer < 0)
                continue;
            m_clientPort = ntohs(client.sin_port);
            const bool whole = ReadRequest(peer) && Answer(peer, connection++);
            m_clientPort = 0;
            if (whole && m_after == After::Hold) {
                held.push_back(peer);
            } else {
                if (whole && m_after == After::Reset) {
                    const linger reset{1, 0};
                    ::setsockopt(peer, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                }
                ::close(peer);
            }
            ++m_ended;
        }
        for (const int peer : held)
            ::close(peer);
    }

    bool ReadRequest(int peer)
    {
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos && !m_stop) {
            pollfd ready{peer, POLLIN, 0};
            if (::poll(&ready, 1, 20) <= 0)
                continue;
            const ssize_t n = ::read(peer, buffer, sizeof buffer);
            if (n <= 0)
                return false;
            request.append(buffer, static_cast<size_t>(n));
        }
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
        return !m_stop;
    }

    // False when the client hung up or the peer goes before the script's end.
    bool Answer(int peer, size_t connection)
    {
        for (size_t piece = 0;; ++piece) {
            if (!WaitForLet(peer))
                return false;
            const std::optional<std::string> bytes = m_script(connection, piece);
            if (!bytes)
                return true;
            if (!WriteAll(peer, *bytes) || (m_paced && !WaitUntilReceived(peer)))
                return false;
            ++m_piecesSent;
        }
    }

    // Paced: waits for the next let, or for the client or the peer to go.
    bool WaitForLet(int peer)
    {
        if (!m_paced)
            return !m_stop;
        std::unique_lock lock(m_mutex);
        while (!m_stop && m_piecesLet == 0) {
            m_let.wait_for(lock, std::chrono::milliseconds(20));
            pollfd gone{peer, POLLRDHUP, 0};
            if (::poll(&gone, 1, 0) > 0 && (gone.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0)
                return false;
        }
        if (m_stop)
            return false;
        --m_piecesLet;
        return true;
    }

    // Waits until the client's end has acknowledged every byte written, or the client or the peer goes.
    bool WaitUntilReceived(int peer)
    {
        for (int unacknowledged = 1; unacknowledged > 0;) {
            if (m_stop || ::ioctl(peer, SIOCOUTQ, &unacknowledged) != 0)
                return false;
            pollfd gone{peer, POLLRDHUP, 0};
            if (::poll(&gone, 1, unacknowledged > 0 ? 1 : 0) > 0 && (gone.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0)
                return false;
        }
        return true;
    }

    bool WriteAll(int peer, const std::string &bytes)
    {
        size_t written = 0;
        while (written < bytes.size()) {
            if (m_stop)
                return false;
            pollfd ready{peer, POLLOUT, 0};
            if (::poll(&ready, 1, 20) <= 0)
                continue;
            if ((ready.revents & (POLLHUP | POLLERR)) != 0)
                return false;
            const ssize_t n = ::send(peer, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (n <= 0)
                return false;
            written += static_cast<size_t>(n);
            m_bytesSent += static_cast<uint64_t>(n);
        }
        return true;
    }

    Script m_script;
    After m_after;
    bool m_paced;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<int> m_clientPort = 0; // of the connection being answered
    mutable std::mutex m_mutex;
    std::condition_variable m_let;
    std::vector<std::string> m_requests;
    std::atomic<bool> m_stop = false;
    size_t m_piecesLet = 0;
    std::atomic<size_t> m_piecesSent = 0;
    std::atomic<uint64_t> m_bytesSent = 0;
    std::atomic<size_t> m_ended = 0;
    std::thread m_thread;
};

// The pieces of an answer without end: `first`, then `unit` again and again, until `upTo` bytes
// would have gone (where a test's server gives up at last).
inline std::function<std::optional<std::string>(size_t piece)> EndlessAnswer(std::string first, std::string unit,
                                                                               uint64_t upTo)
{
    return [first = std::move(first), unit = std::move(unit), upTo](size_t piece) -> std::optional<std::string> {
        if (piece == 0)
            return first;
        if (first.size() + (piece - 1) * unit.size() >= upTo)
            return std::nullopt;
        return unit;
    };
}

// The pieces of an answer that comes whole, in one piece.
inline std::function<std::optional<std::string>(size_t piece)> Once(std::string answer)
{
    return [answer = std::move(answer)](size_t piece) -> std::optional<std::string> {
        return piece == 0 ? std::optional(answer) : std::nullopt;
    };
}

// Header lines ("X-Pad: aaa...") of `line` bytes each, line breaks included, as many as fill `bytes`.
inline std::string PadLines(size_t line, size_t bytes)
{
    const std::string one = "X-Pad: " + std::string(line - 9, 'a') + "\r\n";
    std::string lines;
    while (lines.size() < bytes)
        lines += one;
    return lines;
}

} // namespace testsupport
