// Hostile replies through the real client and the test server: each is refused with its error,
// within a bounded peak of memory, and without a word from the XML library on the error output.
#include "fixture.h"

#include "unwrap_p.h"

#include "codec/codec.h"
#include "testsupport/tempdir.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

namespace {

using namespace kstSOAP::fixture;

constexpr long kPeakBoundKiB = 512 * 1024;

// A net for one call: the large replies are slow on a machine busy with other work, the more so
// under the address sanitizer.
constexpr int32_t kGenerousTimeoutMs = 600'000;

std::string Repeat(std::string_view unit, size_t bytes)
{
    std::string text;
    text.reserve(bytes + unit.size());
    while (text.size() < bytes)
        text += unit;
    return text;
}

std::string Plain(const std::string &content)
{
    return "<kst_connect><kst_getapplicationdata>" + content + "</kst_getapplicationdata></kst_connect>";
}

std::string Compressed(const std::string &payload)
{
    return "<kst_connect><kst_getapplicationdata ignore_data=\"0\" compressed=\"1\">" +
           codec::Encoder().Base64Encode(codec::Compressor().Compress(payload)) +
           "</kst_getapplicationdata></kst_connect>";
}

std::string ManyAttributes(size_t count)
{
    std::string element = "<a";
    for (size_t i = 0; i < count; ++i)
        element += " a" + std::to_string(i) + "=\"\"";
    return element + "/>";
}

struct Outcome {
    int32_t number = -1; // 0: the call succeeded
    long peakKiB = 0;
    std::string errorOutput;
};

// Runs the call in a child process, so that its peak memory is its own and parallel tests do not
// disturb it; the child's error output is kept.
Outcome RunInChild(const testserver::TestServer &server)
{
    char stderrPath[] = "/tmp/kstSOAP-hostile-XXXXXX";
    const int errFd = ::mkstemp(stderrPath);
    EXPECT_GE(errFd, 0);
    int pipeFds[2];
    EXPECT_EQ(::pipe(pipeFds), 0);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(errFd, STDERR_FILENO);
        int32_t number = 0;
        try {
            auto soap = ClientOf(server);
            soap->SetSOAPTimeout(kGenerousTimeoutMs);
            soap->GetApplicationData(true);
        } catch (const com::Error &e) {
            number = e.Number();
        } catch (...) {
            number = -2;
        }
        (void)!::write(pipeFds[1], &number, sizeof number);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    Outcome outcome;
    EXPECT_EQ(::read(pipeFds[0], &outcome.number, sizeof outcome.number),
              static_cast<ssize_t>(sizeof outcome.number));
    ::close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    EXPECT_EQ(::wait4(child, &status, 0, &usage), child);
    outcome.peakKiB = usage.ru_maxrss;
    outcome.errorOutput = testsupport::TempDir::ReadFile(stderrPath);
    ::close(errFd);
    ::unlink(stderrPath);
    return outcome;
}

struct HostileCase {
    const char *name;
    std::function<std::string()> reply;
    int32_t number; // 0: taken
};

// Regression: a 679 KB compressed reply unpacked to 250 MiB of small elements and took 12 GiB; a
// plain reply whose envelope passed 10 MB was refused as a server error, with libxml2 writing to
// the error output.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

TEST(HostileReplies, AreRefusedWithinBoundedMemoryAndSilently)
{
    const HostileCase cases[] = {
        {"64 MiB of small elements, compressed", [] { return Compressed("<d>" + Repeat("<a/>", size_t{64} << 20) + "</d>"); },
         kstSOAP::ReplyEnvelopeError},
        {"11 MB of small elements, plain", [] { return Plain(Repeat("<a/>", 11'000'000)); }, kstSOAP::ReplyEnvelopeError},
        {"nested 100,000 deep", [] { return Plain(Repeat("<a>", 300'000)); }, kstSOAP::ReplyEnvelopeError},
        {"a million attributes, plain", [] { return Plain(ManyAttributes(1'000'000)); }, kstSOAP::ReplyEnvelopeError},
        {"300,000 attributes on one element, compressed", [] { return Compressed(ManyAttributes(300'000)); },
         kstSOAP::ReplyEnvelopeError},
        {"the largest small elements taken, compressed",
         [] { return Compressed("<d>" + Repeat("<a b=\"\" c=\"\"/>", kstSOAP::detail::MaxPayload - 64) + "</d>"); }, 0},
        // Its envelope holds 12 MiB of escaped text, above the XML library's own limit.
        {"2 MiB of quotes, plain", [] { return Plain("<d>" + std::string(size_t{2} << 20, '"') + "</d>"); }, 0},
    };
    testserver::TestServer server(ServerOptions());
    for (const HostileCase &c : cases) {
        SCOPED_TRACE(c.name);
        server.SetReplyBody(c.reply());
        const Outcome outcome = RunInChild(server);
        EXPECT_EQ(outcome.number, c.number);
        // Under the address sanitizer the shadow memory and its quarantine make the figure meaningless.
        if (!kSanitized) {
            EXPECT_LT(outcome.peakKiB, kPeakBoundKiB);
        }
        EXPECT_EQ(outcome.errorOutput, "");
        RecordProperty(std::string("peak KiB, ") + c.name, std::to_string(outcome.peakKiB));
    }
}

// The caps on their edge, with the sizes written out: a compressed payload of 4 MiB unpacked, and a
// plain reply of 4 MiB + 64 KiB, are taken; one byte more is refused.
TEST(ReplyCap, TakenAtTheCapRefusedOneByteAbove)
{
    // The whole text at the given size: an element holding filler.
    const auto sized = [](size_t bytes, const std::string &open, const std::string &close) {
        return open + std::string(bytes - open.size() - close.size(), 'x') + close;
    };
    const std::string plainOpen = "<kst_connect><kst_getapplicationdata><d>";
    const std::string plainClose = "</d></kst_getapplicationdata></kst_connect>";
    const struct {
        const char *name;
        std::string reply;
        int32_t number; // 0: taken
    } cases[] = {
        {"payload of 4,194,304 bytes", Compressed(sized(4'194'304, "<d>", "</d>")), 0},
        {"payload of 4,194,305 bytes", Compressed(sized(4'194'305, "<d>", "</d>")), kstSOAP::ReplyEnvelopeError},
        {"plain reply of 4,259,840 bytes", sized(4'259'840, plainOpen, plainClose), 0},
        {"plain reply of 4,259,841 bytes", sized(4'259'841, plainOpen, plainClose), kstSOAP::ReplyEnvelopeError},
    };
    testserver::TestServer server(ServerOptions());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.SetReplyBody(c.reply);
        int32_t number = 0;
        try {
            auto soap = ClientOf(server);
            soap->SetSOAPTimeout(kGenerousTimeoutMs);
            soap->GetApplicationData(true);
        } catch (const com::Error &e) {
            number = e.Number();
        }
        EXPECT_EQ(number, c.number);
    }
}

} // namespace
