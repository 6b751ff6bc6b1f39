#include "inet/get.h"

#include "testserver/testserver.h"
#include "testsupport/peakmemory.h"
#include "testsupport/rawpeer.h"
#include "testsupport/scopedenv.h"
#include "testsupport/scriptedpeer.h"
#include "testsupport/waituntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using testserver::Fault;
using testserver::TestServer;
using testsupport::ScriptedPeer;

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

Answer Fetch(inet::Get &get, size_t chunk, const std::function<bool()> &idle = {})
{
    while (get.StillExecuting()) {
        if (idle)
            idle();
    }
    Answer a;
    a.headerBlock = get.HeaderBlock();
    std::vector<std::byte> buffer(chunk);
    for (;;) {
        const size_t n = get.ReadChunk(buffer, idle);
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
    EXPECT_EQ(get.Received(), 2900u) << "the body is the progress";
    EXPECT_EQ(get.Heard(), 2900u + a.headerBlock.size());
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
    EXPECT_EQ(a.failure, "The server closed the connection before the end of its answer");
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
    EXPECT_FALSE(get.Reached());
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

// A ranged head for the bytes "abc", whose body comes in chunks.
constexpr const char *kChunkedHead =
    "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-2/3\r\nTransfer-Encoding: chunked\r\n\r\n";

constexpr size_t MiB = 1024 * 1024;
constexpr uint64_t kServerGivesUpAt = 64 * MiB;

// Answers that never end or break off: each ends the request promptly, says what the server did,
// keeps no more than the bounded head, and hangs up on the server long before it is done.
struct HostileCase {
    const char *name;
    // The pieces of the answer; nothing once it is over (at kServerGivesUpAt at the latest).
    std::function<std::optional<std::string>(size_t piece)> answer;
    ScriptedPeer::After after;
    std::string failure;
    const char *headerBlock; // nullptr: the answer's head is no answer
    const char *body;
};
void PrintTo(const HostileCase &c, std::ostream *os) { *os << c.name; }

class HostileAnswers : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileAnswers, EndTheRequestWithTheirCauseAndBoundedMemory)
{
    const HostileCase &c = GetParam();
    ScriptedPeer peer([&c](size_t, size_t piece) { return c.answer(piece); }, c.after);
    const testsupport::PeakWatch peak;
    inet::Get get(peer.Url("/a.bin"), {"Range: bytes=0-"});
    size_t largestBlock = 0;
    const Answer a = Fetch(get, 1024, [&] {
        largestBlock = std::max(largestBlock, get.HeaderBlock().size());
        return true;
    });
    peak.ExpectRiseBelowKiB(16 * 1024);

    EXPECT_EQ(a.failure, c.failure);
    EXPECT_TRUE(get.Reached());
    // Not printed whole: it may be many megabytes.
    EXPECT_TRUE(a.headerBlock == (c.headerBlock ? c.headerBlock : ""))
        << a.headerBlock.size() << " bytes: " << a.headerBlock.substr(0, 200);
    EXPECT_EQ(a.body, c.body);
    EXPECT_LE(largestBlock, inet::kHeadLimit);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return peer.Ended() == 1; }));
    EXPECT_LT(peer.BytesSent(), kServerGivesUpAt / 2) << "the request went on reading";
}

std::function<std::optional<std::string>(size_t)> Endless(std::string first, std::string unit)
{
    return testsupport::EndlessAnswer(std::move(first), std::move(unit), kServerGivesUpAt);
}

// The pieces of an answer, one after the other.
std::function<std::optional<std::string>(size_t)> Pieces(std::vector<std::string> pieces)
{
    return [pieces = std::move(pieces)](size_t piece) -> std::optional<std::string> {
        if (piece < pieces.size())
            return pieces[piece];
        return std::nullopt;
    };
}

const HostileCase kHostileCases[] = {
    // Regression: every trailer field was appended to the answer's headers and counted as received,
    // without end: the memory grew until the machine ran out.
    {"TrailerFieldsWithoutEnd", Endless(std::string(kChunkedHead) + "3\r\nabc\r\n0\r\n", testsupport::PadLines(1000, 64 * 1024)),
     ScriptedPeer::After::HangUp, "The server sent more than 300 KB of trailer fields after the body", kChunkedHead,
     "abc"},
    // Regression: said as "Out of memory" by the library, as if the machine had run out.
    {"TrailerFieldOfAGibibyte",
     Endless(std::string(kChunkedHead) + "3\r\nabc\r\n0\r\nX-Long: ", std::string(64 * 1024, 'a')),
     ScriptedPeer::After::HangUp, "The server sent a trailer field too long to read after the body", kChunkedHead,
     "abc"},
    {"HeadWithoutEnd", Endless("HTTP/1.1 206 Partial Content\r\n", testsupport::PadLines(1000, 64 * 1024)),
     ScriptedPeer::After::HangUp, "The server sent more than 300 KB of headers", nullptr, ""},
    {"InterimAnswersWithoutEnd", Endless("", "HTTP/1.1 103 Early Hints\r\n" + testsupport::PadLines(1000, 2000) + "\r\n"),
     ScriptedPeer::After::HangUp, "The server sent more than 300 KB of headers", nullptr, ""},
    // Regression: each field of a name was found by walking every field the library filed, so a
    // head of 33,000 short fields held the transfer's thread 22 s for one name.
    {"HeadOfShortFieldsWithoutEnd", Endless("HTTP/1.1 206 Partial Content\r\n", testsupport::PadLines(10, 64 * 1024)),
     ScriptedPeer::After::HangUp, "The server sent more than 1000 header fields", nullptr, ""},
    {"TrailerOfShortFieldsWithoutEnd",
     Endless(std::string(kChunkedHead) + "3\r\nabc\r\n0\r\n", testsupport::PadLines(10, 64 * 1024)),
     ScriptedPeer::After::HangUp, "The server sent more than 1000 trailer fields after the body", kChunkedHead, "abc"},
    {"HeaderLineOfAGibibyte", Endless("HTTP/1.1 206 Partial Content\r\nX-Long: ", std::string(64 * 1024, 'a')),
     ScriptedPeer::After::HangUp, "The server sent a header line of 100 KB or longer", nullptr, ""},
    {"StatusLineOfAGibibyte", Endless("HTTP/1.1 206 ", std::string(64 * 1024, 'a')), ScriptedPeer::After::HangUp,
     "The server sent a header line of 100 KB or longer", nullptr, ""},
    {"ClosedWithoutAnswer", Pieces({}), ScriptedPeer::After::HangUp,
     "The server closed the connection without answering", nullptr, ""},
    {"ResetWithoutAnswer", Pieces({}), ScriptedPeer::After::Reset,
     "The server broke the connection off without answering", nullptr, ""},
    // Regression: the library takes a head cut off after a whole line for a whole answer, which
    // ended without a word of why; and headers cut off were handed out as the answer.
    {"ClosedAfterTheStatusLine", Pieces({"HTTP/1.1 206 Partial Content\r\n"}), ScriptedPeer::After::HangUp,
     "The server closed the connection before the end of the headers of its answer", nullptr, ""},
    {"ClosedInAField", Pieces({"HTTP/1.1 206 Partial Content\r\nContent-Le"}), ScriptedPeer::After::HangUp,
     "The server closed the connection before the end of the headers of its answer", nullptr, ""},
    {"ResetInTheHead", Pieces({"HTTP/1.1 206 Partial Content\r\nContent-Ra"}), ScriptedPeer::After::Reset,
     "The server broke the connection off before the end of the headers of its answer", nullptr, ""},
};
INSTANTIATE_TEST_SUITE_P(Get, HostileAnswers, ::testing::ValuesIn(kHostileCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Several fields of one name are one list (RFC 9110, 5.3): a second length that says otherwise is
// seen, not hidden behind the first.
TEST(Get, FieldsOfOneNameComeAsOneList)
{
    testsupport::RawPeer peer("HTTP/1.1 206 Partial Content\r\nContent-Length: 3\r\nContent-Range: bytes 0-2/3\r\n"
                              "content-length:  100 \r\n\r\nabc");
    inet::Get get(peer.Url() + "/a.bin", {"Range: bytes=0-"});
    while (get.StillExecuting()) {
    }
    EXPECT_EQ(get.Header("Content-Length"), "3, 100");
    EXPECT_EQ(get.Header("Content-Range"), "bytes 0-2/3");
}

// Only the answer's own head has its fields: an interim answer's length is not the body's.
TEST(Get, FieldsAreTheFinalHeadsOnly)
{
    testsupport::RawPeer peer("HTTP/1.1 100 Continue\r\nContent-Length: 0\r\nX-Interim: 1\r\n\r\n"
                              "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello");
    inet::Get get(peer.Url("/a.bin"), {});
    const Answer a = Fetch(get, 1024);
    EXPECT_EQ(get.Status(), 200);
    EXPECT_EQ(get.Header("Content-Length"), "5");
    EXPECT_FALSE(get.Header("X-Interim"));
    EXPECT_EQ(a.body, "hello");
    EXPECT_FALSE(a.failure);
}

} // namespace
