#include "inet/get.h"

#include "testserver/testserver.h"
#include "testsupport/scopedenv.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using testserver::Fault;
using testserver::TestServer;

std::string Body(size_t size)
{
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>('a' + i * 7 % 26);
    return s;
}

struct Answer {
    std::string headerBlock;
    std::string body;
    std::vector<size_t> reads;
    std::optional<std::string> failure;
};

Answer Fetch(inet::Get &get, size_t chunk)
{
    while (get.StillExecuting()) {
    }
    Answer a;
    a.headerBlock = get.HeaderBlock();
    std::vector<std::byte> buffer(chunk);
    for (;;) {
        const size_t n = get.ReadChunk(buffer);
        a.reads.push_back(n);
        a.body.append(reinterpret_cast<const char *>(buffer.data()), n);
        if (n == 0)
            break;
    }
    a.failure = get.Failure();
    return a;
}

TEST(Get, SendsHeadersAndReadsRangedBodyInChunks)
{
    TestServer server;
    const std::string file = Body(3000);
    server.AddFile("/f/fix.exe", file);
    inet::Get get(server.Url("/f/fix.exe"), {"Range: bytes=100-"});
    const Answer a = Fetch(get, 1024);

    EXPECT_TRUE(a.headerBlock.starts_with("HTTP/1.1 206")) << a.headerBlock;
    EXPECT_EQ(get.Header("content-length"), "2900");
    EXPECT_EQ(get.Header("Content-Range"), "bytes 100-2999/3000");
    EXPECT_FALSE(get.Header("X-Missing"));
    EXPECT_EQ(a.body, file.substr(100));
    EXPECT_EQ(a.reads, (std::vector<size_t>{1024, 1024, 852, 0}));
    EXPECT_FALSE(a.failure);
    ASSERT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(server.Requests()[0].Header("Range"), "bytes=100-");
}

TEST(Get, OneByteChunksCarryTheWholeBody)
{
    TestServer server;
    server.AddFile("/a.bin", Body(50));
    inet::Get get(server.Url("/a.bin"), {});
    const Answer a = Fetch(get, 1);
    EXPECT_EQ(a.body, Body(50));
    EXPECT_EQ(a.reads.size(), 51u);
}

TEST(Get, ReportsADroppedConnectionAsFailure)
{
    TestServer server;
    server.AddFile("/a.bin", Body(100000));
    server.SetFault(Fault::DropHalfway);
    inet::Get get(server.Url("/a.bin"), {"Range: bytes=0-"});
    const Answer a = Fetch(get, 4096);
    EXPECT_EQ(get.Header("Content-Length"), "100000");
    EXPECT_EQ(a.body, Body(100000).substr(0, 50000));
    EXPECT_TRUE(a.failure);
}

TEST(Get, BodyWithoutLengthEndsNormally)
{
    TestServer server;
    server.AddFile("/a.bin", Body(5000));
    server.SetFault(Fault::NoContentLength);
    inet::Get get(server.Url("/a.bin"), {"Range: bytes=0-"});
    const Answer a = Fetch(get, 1024);
    EXPECT_FALSE(get.Header("Content-Length"));
    EXPECT_EQ(a.body, Body(5000));
    EXPECT_FALSE(a.failure);
}

TEST(Get, RefusedConnectionEndsWithoutHeaders)
{
    std::string url;
    {
        TestServer gone;
        url = gone.Url("/a.bin");
    }
    inet::Get get(url, {});
    while (get.StillExecuting()) {
    }
    EXPECT_TRUE(get.HeaderBlock().empty());
    EXPECT_TRUE(get.Failure());
}

TEST(Get, RefusesOtherSchemes)
{
    inet::Get get("file:///etc/hostname", {});
    while (get.StillExecuting()) {
    }
    EXPECT_TRUE(get.HeaderBlock().empty());
    EXPECT_TRUE(get.Failure());
}

TEST(Get, HeldAnswerKeepsItExecutingUntilReleased)
{
    TestServer server;
    server.AddFile("/a.bin", Body(10));
    server.SetFault(Fault::Hold);
    inet::Get get(server.Url("/a.bin"), {});
    for (int step = 0; step < 3; ++step)
        EXPECT_TRUE(get.StillExecuting());
    server.Release();
    while (get.StillExecuting()) {
    }
    EXPECT_TRUE(get.HeaderBlock().starts_with("HTTP/1.1 200"));
}

// A peer that reads the first request, answers it with fixed bytes and hangs up.
class AnswerThenHangUp {
public:
    explicit AnswerThenHangUp(std::string answer) : m_answer(std::move(answer))
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr *>(&address), size) != 0 ||
            ::listen(m_listen, 1) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&address), &size) != 0)
            throw std::runtime_error("the test proxy cannot listen");
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] {
            const int peer = ::accept(m_listen, nullptr, nullptr);
            if (peer < 0)
                return;
            std::string request;
            char buffer[1024];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::read(peer, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                request.append(buffer, static_cast<size_t>(n));
            }
            [[maybe_unused]] const ssize_t sent = ::write(peer, m_answer.data(), m_answer.size());
            ::close(peer);
        });
    }
    ~AnswerThenHangUp()
    {
        ::shutdown(m_listen, SHUT_RDWR); // ends a wait in accept()
        m_thread.join();
        ::close(m_listen);
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port); }

private:
    std::string m_answer;
    int m_listen = -1;
    int m_port = 0;
    std::thread m_thread;
};

// Regression: the proxy's "200 Connection established" was taken for the server's answer, so every
// HTTPS download through a proxy was refused.
TEST(Get, ProxyTunnelAnswerIsNotTheServersAnswer)
{
    // Grants the tunnel, then hangs up: no server answer ever comes.
    AnswerThenHangUp proxy("HTTP/1.1 200 Connection established\r\n\r\n");
    const testsupport::ScopedEnv https("https_proxy", proxy.Url());
    const testsupport::ScopedEnv upper("HTTPS_PROXY", nullptr);
    const testsupport::ScopedEnv all("all_proxy", nullptr);
    const testsupport::ScopedEnv noProxy("no_proxy", nullptr);
    const testsupport::ScopedEnv noProxyUpper("NO_PROXY", nullptr);
    inet::Get get("https://127.0.0.1:9/a.bin", {"Range: bytes=0-"});
    while (get.StillExecuting()) {
    }
    EXPECT_EQ(get.HeaderBlock(), "");
    EXPECT_TRUE(get.Failure());
}

// Regression: headers cut off by a dropped connection were handed out as the answer.
TEST(Get, HeadersCutOffAreNoAnswer)
{
    AnswerThenHangUp peer("HTTP/1.1 206 Partial Content\r\nContent-Le");
    inet::Get get(peer.Url() + "/a.bin", {"Range: bytes=0-"});
    while (get.StillExecuting()) {
    }
    EXPECT_EQ(get.HeaderBlock(), "");
}

} // namespace
