#include "inet/get.h"

#include "testserver/testserver.h"
#include "testsupport/rawpeer.h"
#include "testsupport/scopedenv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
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

// Regression: the proxy's "200 Connection established" was taken for the server's answer, so every
// HTTPS download through a proxy was refused.
TEST(Get, ProxyTunnelAnswerIsNotTheServersAnswer)
{
    // Grants the tunnel, then hangs up: no server answer ever comes.
    testsupport::RawPeer proxy("HTTP/1.1 200 Connection established\r\n\r\n");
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
    testsupport::RawPeer peer("HTTP/1.1 206 Partial Content\r\nContent-Le");
    inet::Get get(peer.Url() + "/a.bin", {"Range: bytes=0-"});
    while (get.StillExecuting()) {
    }
    EXPECT_EQ(get.HeaderBlock(), "");
}

} // namespace
