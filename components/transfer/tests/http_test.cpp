#include "qvxTransfer/http.h"

#include "general_p.h"

#include "com/error.h"
#include "loop/loop.h"
#include "testserver/certificates.h"
#include "testserver/testserver.h"
#include "testsupport/filesizelimit.h"
#include "testsupport/inchild.h"
#include "testsupport/notplain.h"
#include "testsupport/peakmemory.h"
#include "testsupport/rawpeer.h"
#include "testsupport/scriptedpeer.h"
#include "testsupport/smalldisk.h"
#include "testsupport/tempdir.h"
#include "testsupport/waituntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qvxTransfer {
namespace {

namespace fs = std::filesystem;
using testserver::Fault;
using testserver::TestServer;
using testsupport::Once;
using testsupport::RawPeer;
using testsupport::PadLines;
using testsupport::ScriptedPeer;
using testsupport::TempDir;

std::string Body(size_t size)
{
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
    return s;
}


// Every event as one line of text, so a test states the whole sequence it expects.
class Recorder : public HTTPEvents {
public:
    void Started(const std::string &, const std::string &, const std::string &tempPath, Currency total,
                 bool resumed) override
    {
        startedTempPath = tempPath;
        log.push_back("Started " + std::to_string(total.Whole()) + (resumed ? " resumed" : " fresh"));
        if (onStarted)
            onStarted();
    }
    void Update(Currency received, Currency total, Currency rate, Currency time, int16_t percentage) override
    {
        log.push_back("Update " + std::to_string(received.Whole()) + "/" + std::to_string(total.Whole()) + " " +
                      std::to_string(percentage) + "%");
        figures.push_back({rate.Raw(), time.Raw()});
        if (onUpdate)
            onUpdate(received.Whole());
    }
    void Stopped(Status status, Currency received, Currency total, Currency rate, Currency) override
    {
        static constexpr const char *names[] = {"Idle", "Started", "Complete", "Cancelled", "Interrupted"};
        log.push_back(std::string("Stopped ") + names[static_cast<int>(status)] + " " +
                      std::to_string(received.Whole()) + "/" + std::to_string(total.Whole()));
        stoppedRate = rate.Raw();
    }
    void Error(int32_t number, const std::string &message, const std::string &source) override
    {
        log.push_back("Error " + std::to_string(number - com::ObjectErrorBase) + " " + message);
        errorSource = source;
    }

    std::vector<std::string> log;
    std::vector<std::pair<int64_t, int64_t>> figures; // rate and time, raw
    int64_t stoppedRate = -1;
    std::string startedTempPath;
    std::string errorSource;
    std::function<void()> onStarted;
    std::function<void(int64_t)> onUpdate;
};

// A partial file holding `bytes` at `partial`, beside the validator of the file the server at `url`
// has now, as an attempt stopped after its first chunk leaves it; what went wrong, or nothing.
std::optional<std::string> LeavePartialOf(const std::string &url, const std::string &dest, const std::string &partial,
                                          const std::string &bytes)
{
    Recorder first;
    HTTP http(&first);
    first.onUpdate = [&](int64_t) { http.StopTransfer(); };
    http.StartTransfer(url, dest);
    if (first.log.empty() || !first.log.back().starts_with("Stopped Cancelled 1024/"))
        return first.log.empty() ? "no events" : first.log.back();
    if (!fs::exists(partial + ".validator"))
        return "no validator";
    TempDir::WriteFile(partial, bytes);
    return std::nullopt;
}

class Transfer : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.SetValidators(testserver::Validators::ETag);
        server.AddFile("/files/fix.exe", Body(3000));
    }

    std::string Dest(const char *name = "fix.exe") const { return (m_dir / name).string(); }
    std::string Partial() const { return (m_dir / "qvx_tmp_fix.exe.tmp").string(); }
    std::string Url() const { return server.Url("/files/fix.exe"); }
    // The Range header of a request, counted from the first one after LeavePartial().
    std::optional<std::string> RangeSent(size_t request = 0) const
    {
        const auto requests = server.Requests();
        request += m_requestsBefore;
        return request < requests.size() ? requests[request].Header("Range") : std::nullopt;
    }
    // A partial file holding `bytes`, beside the validator of the file the server has now, as an
    // attempt stopped after its first chunk leaves it.
    void LeavePartial(const std::string &bytes)
    {
        const std::optional<std::string> failure = LeavePartialOf(Url(), Dest(), Partial(), bytes);
        ASSERT_FALSE(failure) << *failure;
        m_requestsBefore = server.RequestCount();
    }

    TempDir m_temp{"qvxTransfer"};
    fs::path m_dir = m_temp.Path();
    TestServer server;
    Recorder events;
    size_t m_requestsBefore = 0;
};

using Log = std::vector<std::string>;

TEST_F(Transfer, FreshDownloadRaisesEveryEventAndMovesThePartialFile)
{
    HTTP http(&events);
    EXPECT_FALSE(http.StartTransfer(Url(), Dest()));
    // Without it, any coding is acceptable to the server.
    EXPECT_EQ(server.Requests().at(0).Header("Accept-Encoding"), "identity");

    EXPECT_EQ(events.log, (Log{"Started 3000 fresh", "Update 1024/3000 34%", "Update 2048/3000 68%",
                               "Update 3000/3000 100%", "Update 3000/3000 100%", "Stopped Complete 3000/3000"}));
    EXPECT_EQ(events.startedTempPath, Partial());
    EXPECT_EQ(RangeSent(), "bytes=0-");
    EXPECT_EQ(TempDir::ReadFile(Dest()), Body(3000));
    EXPECT_FALSE(fs::exists(Partial()));
}

struct AnswerCase {
    const char *name;
    Fault fault;
    Log expected;
    bool partialKept;
    std::optional<std::string> destination; // nullopt: not there
};
void PrintTo(const AnswerCase &c, std::ostream *os) { *os << c.name; }

class Answers : public Transfer, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(Answers, GiveTheirEventSequence)
{
    const AnswerCase &c = GetParam();
    server.SetFault(c.fault);
    HTTP http(&events);
    http.StartTransfer(Url(), Dest());

    EXPECT_EQ(events.log, c.expected);
    EXPECT_EQ(fs::exists(Partial()), c.partialKept);
    if (c.partialKept) {
        EXPECT_TRUE(Body(3000).starts_with(TempDir::ReadFile(Partial()))) << "nothing but the file's bytes";
    }
    if (c.destination)
        EXPECT_EQ(TempDir::ReadFile(Dest()), *c.destination);
    else
        EXPECT_FALSE(fs::exists(Dest()));
    if (events.log.front().starts_with("Error")) {
        EXPECT_EQ(events.errorSource, "qvxTransfer.Transfer.StartTransfer");
    }
}

const AnswerCase kAnswerCases[] = {
    {"Ranged",
     Fault::None,
     {"Started 3000 fresh", "Update 1024/3000 34%", "Update 2048/3000 68%", "Update 3000/3000 100%",
      "Update 3000/3000 100%", "Stopped Complete 3000/3000"},
     false,
     Body(3000)},
    // Regression: a 200 was saved as the file and reported Complete, whatever it held. Every
    // request asks for a range; a 200 may bring the whole file, a slice of it or a page about an
    // error, and nothing in it tells which.
    {"IgnoresRange", Fault::IgnoreRange, {"Error 19003 The server is unable to resume this download"}, false,
     std::nullopt},
    {"SliceAs200", Fault::SliceAs200, {"Error 19003 The server is unable to resume this download"}, false,
     std::nullopt},
    {"ErrorPage", Fault::ErrorPage, {"Error 19003 The server is unable to resume this download"}, false,
     std::nullopt},
    {"NoContent", Fault::NoContent, {"Error 19003 Nothing to download - no content found"}, false, std::nullopt},
    {"Unauthorized", Fault::Unauthorized, {"Error 19003 Authorization failed"}, false, std::nullopt},
    {"NotFound", Fault::NotFound, {"Error 19003 The requested link was not found"}, false, std::nullopt},
    {"ServerError",
     Fault::ServerError,
     {"Error 19003 The server returned the following response:\r\n\r\nHTTP/1.1 500 Internal Server Error\r"},
     false,
     std::nullopt},
    // Regression: a range that stopped short of the file's end was taken for the whole file.
    {"ShortRange",
     Fault::ShortRange,
     {"Error 19003 The server sent a range other than the one asked for, from byte 0 to the end of the file "
      "(Content-Range: bytes 0-1499/3000)"},
     false,
     std::nullopt},
    // A range one byte after the one asked for, written where the asked one goes, puts every byte
    // of the file one place early, and its length still adds up to the announced total: Complete.
    {"RangeOneByteLate",
     Fault::RangeOneByteLate,
     {"Error 19003 The server sent a range other than the one asked for, from byte 0 to the end of the file "
      "(Content-Range: bytes 1-2999/3000)"},
     false,
     std::nullopt},
    // Regression: the multipart body (its separators and the part's head around the bytes) was saved
    // as the file and reported Complete.
    {"MultipartRanges",
     Fault::MultipartRanges,
     {"Error 19003 The server sent this file in pieces (multipart/byteranges) instead of the one range asked for, "
      "so it cannot be saved"},
     false,
     std::nullopt},
    // Regression: the body ended short without a word of why.
    {"DropsHalfway",
     Fault::DropHalfway,
     {"Started 3000 fresh", "Update 1024/3000 34%", "Update 1500/3000 50%", "Update 1500/3000 50%",
      "Error 19003 The server closed the connection before the end of its answer", "Stopped Interrupted 1500/3000"},
     true,
     std::nullopt},
    // Regression: a whole answer without length or chunks (as HTTP/1.0 sends it), cut short, was
    // taken for the whole file.
    {"WholeCutShort", Fault::WholeCutShort, {"Error 19003 The server is unable to resume this download"}, false,
     std::nullopt},
    // Regression: a compressed copy sent whatever was asked was saved as the file, Complete. It comes
    // as a 200, but its coding is the better reason to give.
    {"CompressedCopy",
     Fault::CompressedCopy,
     {"Error 19003 The server sent this file encoded (gzip) instead of as it is stored, so it cannot be saved"},
     false,
     std::nullopt},
    // Regression: a chunked range whose body ran on past its end was written on without bound (a
    // full disk). The range's bytes stay for a later transfer; nothing past them is written.
    {"RangeRunsOn",
     Fault::RangeRunsOn,
     {"Started 0 fresh", "Update 1024/0 0%", "Update 2048/0 0%",
      "Error 19003 The server sent more than the range it named (bytes 0-2999/3000)", "Stopped Interrupted 3000/0"},
     true,
     std::nullopt},
    {"LengthRunsOn",
     Fault::LengthRunsOn,
     {"Error 19003 The server sent more than the range it named (bytes 0-2999/3000)"},
     false,
     std::nullopt},
    // Regression: a body without Content-Length that ended normally was left Interrupted.
    {"NoContentLength",
     Fault::NoContentLength,
     {"Started 0 fresh", "Update 1024/0 0%", "Update 2048/0 0%", "Update 3000/0 0%", "Update 3000/3000 100%",
      "Stopped Complete 3000/3000"},
     false,
     Body(3000)},
};
INSTANTIATE_TEST_SUITE_P(Transfer, Answers, ::testing::ValuesIn(kAnswerCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Transfer, RefusalsBeforeTheRequestSendNothing)
{
    TempDir::WriteFile(Dest(), "old");
    HTTP http(&events);
    http.StartTransfer(Url(), Dest());
    EXPECT_EQ(events.log, Log{"Error 19001 File '" + Dest() + "' already exists"});
    EXPECT_EQ(TempDir::ReadFile(Dest()), "old");

    for (const char *url : {"/files/", "/files/..", "/files/."}) {
        SCOPED_TRACE(url);
        events.log.clear();
        http.StartTransfer(server.Url(url), Dest("other.exe"));
        EXPECT_EQ(events.log, Log{"Error 19002 Cannot extract filename from source URL"});
    }
    EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(Transfer, RefusedConnectionIsReportedAsAnError)
{
    std::string url;
    {
        TestServer gone;
        url = gone.Url("/files/fix.exe");
    }
    HTTP http(&events);
    http.StartTransfer(url, Dest());
    ASSERT_EQ(events.log.size(), 1u);
    EXPECT_TRUE(events.log[0].starts_with("Error 19003 Cannot establish connection\r\n\r\n")) << events.log[0];
    EXPECT_NE(events.log[0].find("onnect"), std::string::npos) << "the reason follows";
}

// A server known only by a private certificate authority: refused with the reason, until
// SSL_CERT_FILE names that authority, as for OpenSSL's own tools.
TEST_F(Transfer, HttpsTrustsTheAuthorityThatSslCertFileNames)
{
    const auto certificates = testserver::TestCertificates::Generate();
    TestServer secure(testserver::ServerOptions{0, &certificates, nullptr});
    secure.AddFile("/files/fix.exe", Body(3000));
    const std::string authority = (m_dir / "ca.pem").string();
    TempDir::WriteFile(authority, certificates.caPem);
    ::unsetenv("SSL_CERT_FILE");
    ::unsetenv("SSL_CERT_DIR");

    HTTP http(&events);
    http.StartTransfer(secure.Url("/files/fix.exe"), Dest());
    ASSERT_EQ(events.log.size(), 1u);
    EXPECT_TRUE(events.log[0].starts_with("Error 19003 Cannot establish connection\r\n\r\n")) << events.log[0];
    EXPECT_NE(events.log[0].find("certificate"), std::string::npos) << events.log[0];

    events.log.clear();
    ::setenv("SSL_CERT_FILE", authority.c_str(), 1);
    http.StartTransfer(secure.Url("/files/fix.exe"), Dest());
    ::unsetenv("SSL_CERT_FILE");
    EXPECT_EQ(events.log.back(), "Stopped Complete 3000/3000");
    EXPECT_EQ(TempDir::ReadFile(Dest()), Body(3000));
}

struct ResumeCase {
    const char *name;
    size_t partialSize;
    bool autoResume;
    const char *range;
    const char *started;
    Fault fault = Fault::None;
};
void PrintTo(const ResumeCase &c, std::ostream *os) { *os << c.name; }

class Resume : public Transfer, public ::testing::WithParamInterface<ResumeCase> {};

TEST_P(Resume, StartsAtTheRollBackOffset)
{
    const ResumeCase &c = GetParam();
    server.AddFile("/files/fix.exe", Body(12000));
    LeavePartial(Body(12000).substr(0, c.partialSize));
    server.SetFault(c.fault);
    HTTP http(&events);
    http.SetAutoResume(c.autoResume);
    http.StartTransfer(Url(), Dest());

    EXPECT_EQ(RangeSent(), c.range);
    ASSERT_FALSE(events.log.empty());
    EXPECT_EQ(events.log.front(), c.started);
    EXPECT_EQ(events.log.back(), "Stopped Complete 12000/12000");
    EXPECT_EQ(TempDir::ReadFile(Dest()), Body(12000));
}

const ResumeCase kResumeCases[] = {
    {"TakesTheRollbackBack", 10000, true, "bytes=5904-", "Started 12000 resumed"},
    {"DeletesPartialWithoutAutoResume", 10000, false, "bytes=0-", "Started 12000 fresh"},
    {"ShortPartialStartsAtZero", 3000, true, "bytes=0-", "Started 12000 resumed"},
    {"EmptyPartialIsReused", 0, true, "bytes=0-", "Started 12000 fresh"},
    // Regression: without Content-Length the total was 0 instead of the start offset.
    {"WithoutContentLength", 10000, true, "bytes=5904-", "Started 5904 resumed", Fault::NoContentLength},
};
INSTANTIATE_TEST_SUITE_P(Transfer, Resume, ::testing::ValuesIn(kResumeCases),
                         [](const auto &info) { return std::string(info.param.name); });

// What a resumed transfer leaves when the server's answer cannot simply be appended.
struct ResumeAnswerCase {
    const char *name;
    std::string partialBefore;
    Fault fault;
    int32_t rollback;
    const char *range;
    Log log;
    std::optional<std::string> partialAfter; // nullopt: deleted
    std::optional<std::string> destination;  // nullopt: not there
};
void PrintTo(const ResumeAnswerCase &c, std::ostream *os) { *os << c.name; }

class ResumeAnswers : public Transfer, public ::testing::WithParamInterface<ResumeAnswerCase> {};

TEST_P(ResumeAnswers, LeaveThePartialFileAsTheyShould)
{
    const ResumeAnswerCase &c = GetParam();
    LeavePartial(c.partialBefore);
    server.SetFault(c.fault);
    HTTP http(&events);
    http.SetAutoResume(true);
    http.SetRollback(c.rollback);
    http.StartTransfer(Url(), Dest());

    EXPECT_EQ(RangeSent(), c.range);
    EXPECT_EQ(events.log, c.log);
    if (c.partialAfter)
        EXPECT_EQ(TempDir::ReadFile(Partial()), *c.partialAfter) << "the roll-back bytes stay for the next compare";
    else
        EXPECT_FALSE(fs::exists(Partial()));
    EXPECT_EQ(fs::exists(Partial() + ".validator"), c.partialAfter.has_value()) << "it goes with its partial file";
    if (c.destination)
        EXPECT_EQ(TempDir::ReadFile(Dest()), *c.destination);
    else
        EXPECT_FALSE(fs::exists(Dest()));

    // Whatever the answer was, the next transfer from a good server ends with its file.
    server.SetFault(Fault::None);
    events.log.clear();
    HTTP next(&events);
    next.SetAutoResume(true);
    next.SetOverwrite(true);
    next.StartTransfer(Url(), Dest());
    EXPECT_EQ(events.log.back(), "Stopped Complete 3000/3000");
    EXPECT_EQ(TempDir::ReadFile(Dest()), Body(3000));
}

std::vector<ResumeAnswerCase> ResumeAnswerCases()
{
    return {
    {"RangeIsAppended", Body(2500), Fault::None, 100, "bytes=2400-",
     Log{"Started 3000 resumed", "Update 3000/3000 100%", "Update 3000/3000 100%", "Stopped Complete 3000/3000"},
     std::nullopt, Body(3000)},
    // A 200 to a continued transfer: the server does not continue the partial file, which goes, so
    // that the next transfer asks from byte 0.
    {"WholeAnswerIsRefusedAndDropsThePartialFile", Body(2500), Fault::IgnoreRange, 100, "bytes=2400-",
     Log{"Error 19003 The server is unable to resume this download"}, std::nullopt, std::nullopt},
    // Regression: the asked range with a 200 was saved as the whole file and reported Complete.
    {"SliceAs200IsRefusedAndDropsThePartialFile", Body(2500), Fault::SliceAs200, 100, "bytes=2400-",
     Log{"Error 19003 The server is unable to resume this download"}, std::nullopt, std::nullopt},
    {"ErrorPageIsRefusedAndDropsThePartialFile", Body(2500), Fault::ErrorPage, 100, "bytes=2400-",
     Log{"Error 19003 The server is unable to resume this download"}, std::nullopt, std::nullopt},
    {"NotFoundLeavesThePartialFile", Body(2500), Fault::NotFound, 100, "bytes=2400-",
     Log{"Error 19003 The requested link was not found"}, Body(2500), std::nullopt},
    {"ServerErrorLeavesThePartialFile", Body(2500), Fault::ServerError, 100, "bytes=2400-",
     Log{"Error 19003 The server returned the following response:\r\n\r\nHTTP/1.1 500 Internal Server Error\r"},
     Body(2500), std::nullopt},
    {"ShortRangeLeavesThePartialFile", Body(2500), Fault::ShortRange, 100, "bytes=2400-",
     Log{"Error 19003 The server sent a range other than the one asked for, from byte 2400 to the end of the file "
         "(Content-Range: bytes 2400-2699/3000)"},
     Body(2500), std::nullopt},
    {"DropHalfwayKeepsWhatCame", Body(2500), Fault::DropHalfway, 100, "bytes=2400-",
     Log{"Started 3000 resumed", "Update 2700/3000 90%", "Update 2700/3000 90%",
         "Error 19003 The server closed the connection before the end of its answer", "Stopped Interrupted 2700/3000"},
     Body(2700), std::nullopt},
    // Regression: a resumed answer without Content-Length whose body brought nothing was Complete,
    // and the partial file, cut at the start offset, replaced the destination.
    {"BodyWithoutLengthThatBringsNothingIsInterrupted", Body(2500), Fault::NoContentLengthEmpty, 100, "bytes=2400-",
     Log{"Started 2400 resumed", "Update 2400/2400 100%",
         "Error 19003 The server ended its answer at byte 2400, before the end of the range it named "
         "(bytes 2400-2999/3000)",
         "Stopped Interrupted 2400/2400"},
     Body(2500), std::nullopt},
    // Regression: a ranged answer for another offset was written at the asked offset, corrupting the file.
    {"RefusesAnAnswerForAnotherOffset", Body(2500), Fault::RangeFromStart, 100, "bytes=2400-",
     Log{"Error 19003 The server sent a range other than the one asked for, from byte 2400 to the end of the file "
         "(Content-Range: bytes 0-2999/3000)"},
     Body(2500), std::nullopt},
    {"RefusesARangeOneByteLate", Body(2500), Fault::RangeOneByteLate, 100, "bytes=2400-",
     Log{"Error 19003 The server sent a range other than the one asked for, from byte 2400 to the end of the file "
         "(Content-Range: bytes 2401-2999/3000)"},
     Body(2500), std::nullopt},
    // Regression: the multipart body was written at the asked offset; its bytes failed the roll-back
    // compare, and the same answer to the request from byte 0 was reported Complete.
    {"MultipartAnswerLeavesThePartialFile", Body(2500), Fault::MultipartRanges, 100, "bytes=2400-",
     Log{"Error 19003 The server sent this file in pieces (multipart/byteranges) instead of the one range asked "
         "for, so it cannot be saved"},
     Body(2500), std::nullopt},
    {"CompressedAnswerIsRefusedAndDropsThePartialFile", Body(2500), Fault::CompressedCopy, 100, "bytes=2400-",
     Log{"Error 19003 The server sent this file encoded (gzip) instead of as it is stored, so it cannot be saved"},
     std::nullopt, std::nullopt},
    // Regression: the partial file was not cut at the start offset, so a longer old partial file
    // left stale bytes behind the new end (the file shrank; its roll-back bytes still match).
    {"CutsStaleBytesBehindTheNewEnd", Body(3000) + std::string(1000, 'X'), Fault::None, 1500, "bytes=2500-",
     Log{"Started 3000 resumed", "Update 3000/3000 100%", "Update 3000/3000 100%", "Stopped Complete 3000/3000"},
     std::nullopt, Body(3000)},
    };
}
INSTANTIATE_TEST_SUITE_P(Transfer, ResumeAnswers, ::testing::ValuesIn(ResumeAnswerCases()),
                         [](const auto &info) { return std::string(info.param.name); });
// Regression: the roll-back bytes were written over without a look, so a partial file of another
// version ended as a mix of both, reported Complete.
TEST_F(Transfer, RollBackBytesThatDifferStartTheFileAgainInTheSameAttempt)
{
    LeavePartial(std::string(2048, 'X'));
    HTTP http(&events);
    http.SetAutoResume(true);
    http.SetRollback(48);
    http.StartTransfer(Url(), Dest());
    EXPECT_EQ(RangeSent(0), "bytes=2000-");
    EXPECT_EQ(RangeSent(1), "bytes=0-");
    EXPECT_EQ(events.log, (Log{"Started 3000 resumed", "Started 3000 fresh", "Update 1024/3000 34%",
                               "Update 2048/3000 68%", "Update 3000/3000 100%", "Update 3000/3000 100%",
                               "Stopped Complete 3000/3000"}));
    EXPECT_EQ(TempDir::ReadFile(Dest()), Body(3000));
}

// Regression: a partial file whose version nobody can tell was continued when only its start had
// changed on the server: the roll-back bytes matched, and a mix of two versions was Complete.
TEST_F(Transfer, PartialFileWithoutAValidatorIsWrittenOverFromTheStart)
{
    const std::string before = Body(12000);
    std::string now = before;
    now[10] = '#';
    for (const auto validators : {testserver::Validators::None, testserver::Validators::ETag}) {
        // None: a server that tells no version; ETag: a partial file from before validators were kept.
        SCOPED_TRACE(validators == testserver::Validators::None ? "server tells no version" : "no validator kept");
        server.SetValidators(validators);
        server.AddFile("/files/fix.exe", now);
        TempDir::WriteFile(Partial(), before.substr(0, 10000));
        fs::remove(Dest());
        events.log.clear();
        m_requestsBefore = server.RequestCount();
        HTTP http(&events);
        http.SetAutoResume(true);
        http.StartTransfer(Url(), Dest());
        EXPECT_EQ(RangeSent(), "bytes=0-");
        ASSERT_FALSE(events.log.empty());
        EXPECT_EQ(events.log.front(), "Started 12000 fresh");
        EXPECT_EQ(events.log.back(), "Stopped Complete 12000/12000");
        EXPECT_TRUE(TempDir::ReadFile(Dest()) == now) << "not the server's file";
    }
}

TEST_F(Transfer, ResumeAsksOnlyForTheVersionThePartialFileHolds)
{
    server.SetValidators(testserver::Validators::ETag);
    HTTP http(&events);
    events.onUpdate = [&](int64_t received) {
        if (received >= 2048)
            http.StopTransfer();
    };
    http.StartTransfer(Url(), Dest());
    const std::string validator = TempDir::ReadFile(Partial() + ".validator");
    EXPECT_TRUE(validator.starts_with("ETag: \"")) << validator;

    events.onUpdate = nullptr;
    http.SetAutoResume(true);
    http.StartTransfer(Url(), Dest());
    EXPECT_EQ(events.log.back(), "Stopped Complete 3000/3000");
    const auto ifRange = server.Requests().at(1).Header("If-Range");
    ASSERT_TRUE(ifRange.has_value());
    EXPECT_EQ("ETag: " + *ifRange + "\n", validator);
    EXPECT_FALSE(fs::exists(Partial() + ".validator"));
}

// Regression: after a 416 (the file shrank below the partial file) the partial file stayed, and
// every later attempt failed the same way; then the attempt failed where a start from byte 0
// serves the user.
TEST_F(Transfer, RangeBeyondTheFileStartsItAgainInTheSameAttempt)
{
    LeavePartial(Body(12000));
    HTTP http(&events);
    http.SetAutoResume(true);
    http.StartTransfer(Url(), Dest());
    EXPECT_EQ(RangeSent(0), "bytes=7904-");
    EXPECT_EQ(RangeSent(1), "bytes=0-");
    EXPECT_EQ(events.log, (Log{"Started 3000 fresh", "Update 1024/3000 34%", "Update 2048/3000 68%",
                               "Update 3000/3000 100%", "Update 3000/3000 100%", "Stopped Complete 3000/3000"}));
    EXPECT_EQ(TempDir::ReadFile(Dest()), Body(3000));
    EXPECT_FALSE(fs::exists(Partial()));
}

// Regression: with Overwrite on, the old destination was deleted before the download, so a failed
// transfer lost it.
TEST_F(Transfer, OverwriteKeepsTheOldFileUntilTheNewOneIsComplete)
{
    TempDir::WriteFile(Dest(), "old");
    HTTP http(&events);
    http.SetOverwrite(true);
    bool oldThereWhileRunning = false;
    events.onStarted = [&] { oldThereWhileRunning = TempDir::ReadFile(Dest()) == "old"; };

    server.SetFault(Fault::DropHalfway);
    http.StartTransfer(Url(), Dest());
    EXPECT_EQ(events.log.back(), "Stopped Interrupted 1500/3000");
    EXPECT_TRUE(oldThereWhileRunning);
    EXPECT_EQ(TempDir::ReadFile(Dest()), "old");

    server.SetFault(Fault::None);
    http.StartTransfer(Url(), Dest());
    EXPECT_EQ(events.log.back(), "Stopped Complete 3000/3000");
    EXPECT_EQ(TempDir::ReadFile(Dest()), Body(3000));
}

TEST_F(Transfer, StopFromAnUpdateHandlerCancelsAndKeepsThePartialFile)
{
    HTTP http(&events);
    events.onUpdate = [&](int64_t received) {
        if (received >= 2048)
            http.StopTransfer();
    };
    http.StartTransfer(Url(), Dest());
    EXPECT_EQ(events.log, (Log{"Started 3000 fresh", "Update 1024/3000 34%", "Update 2048/3000 68%",
                               "Stopped Cancelled 2048/3000"}));
    EXPECT_EQ(TempDir::ReadFile(Partial()), Body(2048));
    EXPECT_FALSE(fs::exists(Dest()));

    events.log.clear();
    events.onUpdate = nullptr;
    http.SetAutoResume(true);
    http.SetRollback(48);
    http.StartTransfer(Url(), Dest());
    EXPECT_EQ(RangeSent(1), "bytes=2000-");
    EXPECT_EQ(events.log, (Log{"Started 3000 resumed", "Update 3000/3000 100%", "Update 3000/3000 100%",
                               "Stopped Complete 3000/3000"}));
    EXPECT_EQ(TempDir::ReadFile(Dest()), Body(3000));
}

// Posts work that keeps running on the message loop the transfer pumps, until `ready` holds and
// the stop has been asked for.
void StopWhen(HTTP &http, std::function<bool()> ready)
{
    loop::Current().Post([&http, ready]() mutable {
        if (ready())
            http.StopTransfer();
        else
            StopWhen(http, std::move(ready));
    });
}

TEST_F(Transfer, StopWhileWaitingForTheAnswerGivesOnlyStopped)
{
    server.SetFault(Fault::Hold);
    HTTP http(&events);
    StopWhen(http, [&] { return server.RequestCount() > 0; });
    http.StartTransfer(Url(), Dest());
    server.Release();
    EXPECT_EQ(events.log, Log{"Stopped Cancelled 0/0"});
    EXPECT_FALSE(fs::exists(Partial()));
}

TEST_F(Transfer, StopBeforeTheRequestGivesNoEvent)
{
    HTTP http(&events);
    StopWhen(http, [] { return true; });
    http.StartTransfer(Url(), Dest());
    EXPECT_TRUE(events.log.empty());
    EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(Transfer, StopWhileTheBodyStallsCancelsAndResumesLater)
{
    server.SetFault(Fault::HoldHalfway);
    HTTP http(&events);
    bool firstChunk = false;
    events.onUpdate = [&](int64_t) { firstChunk = true; };
    StopWhen(http, [&] { return firstChunk; });
    http.StartTransfer(Url(), Dest());
    server.Release();
    EXPECT_EQ(events.log, (Log{"Started 3000 fresh", "Update 1024/3000 34%", "Stopped Cancelled 1024/3000"}));
    EXPECT_EQ(TempDir::ReadFile(Partial()), Body(1024));

    server.SetFault(Fault::None);
    events.log.clear();
    http.SetAutoResume(true);
    http.SetRollback(24);
    http.StartTransfer(Url(), Dest());
    EXPECT_EQ(RangeSent(1), "bytes=1000-");
    EXPECT_EQ(events.log.back(), "Stopped Complete 3000/3000");
    EXPECT_EQ(TempDir::ReadFile(Dest()), Body(3000));
}

// The transfer's clock for the time-out tests: it stands still until `ready` holds (the server has
// the request, or has sent what it sends), then moves a twentieth of the time-out at every reading,
// so a time-out can run out only after that, however slowly the machine runs.
std::function<double()> ClockFrom(std::function<bool()> ready, int32_t timeoutMilliseconds)
{
    auto now = std::make_shared<double>(0);
    return [now, ready = std::move(ready), step = timeoutMilliseconds / 1000.0 / 20] {
        if (ready())
            *now += step;
        return *now;
    };
}

// A server that stops sending ends a transfer with an idle time-out after that long without a
// byte: the partial file keeps what came, for a later transfer to continue. Without one it waits
// until stopped.
struct SilenceCase {
    const char *name;
    Fault fault;
    const char *stalledHead; // else the test server, with the fault
    size_t partialBefore;    // bytes of a partial file continued
    Log log;
    std::optional<std::string> partialAfter;
};
void PrintTo(const SilenceCase &c, std::ostream *os) { *os << c.name; }

class Silence : public Transfer, public ::testing::WithParamInterface<SilenceCase> {};

TEST_P(Silence, EndsTheTransferAfterTheIdleTimeOut)
{
    const SilenceCase &c = GetParam();
    if (c.partialBefore > 0)
        LeavePartial(Body(c.partialBefore));
    server.SetFault(c.fault);
    std::optional<RawPeer> peer;
    if (c.stalledHead)
        peer.emplace(c.stalledHead, RawPeer::After::Hold);
    Environment environment;
    environment.seconds =
        ClockFrom([&] { return peer ? peer->Answered() > 0 : server.Holding() > 0; }, 300);
    HTTP http(&events, environment);
    http.SetAutoResume(true);
    http.SetRollback(100);
    http.SetIdleTimeout(300);
    // A transfer that would wait for ever fails the test instead of hanging it.
    const loop::OneShotTimer bound(std::chrono::seconds(120), [&] { http.StopTransfer(); });
    http.StartTransfer(peer ? peer->Url("/files/fix.exe") : Url(), Dest());
    server.Release();

    EXPECT_EQ(events.log, c.log);
    if (c.partialAfter)
        EXPECT_EQ(TempDir::ReadFile(Partial()), *c.partialAfter);
    else
        EXPECT_FALSE(fs::exists(Partial()));
    EXPECT_FALSE(fs::exists(Dest()));

    server.SetFault(Fault::None);
    events.log.clear();
    http.StartTransfer(Url(), Dest());
    EXPECT_EQ(events.log.back(), "Stopped Complete 3000/3000");
    EXPECT_EQ(TempDir::ReadFile(Dest()), Body(3000));
}

const SilenceCase kSilenceCases[] = {
    {"NoAnswer", Fault::Hold, nullptr, 0, {"Error 19003 The server sent nothing for 0.3 seconds"}, std::nullopt},
    {"HeadStops", Fault::None, "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-2999/3000\r\n", 0,
     {"Error 19003 The server did not send the headers of its answer within 0.3 seconds"}, std::nullopt},
    {"BodyStops", Fault::HoldHalfway, nullptr, 0,
     {"Started 3000 fresh", "Update 1024/3000 34%", "Error 19003 The server sent nothing for 0.3 seconds",
      "Stopped Interrupted 1024/3000"},
     Body(1024)},
    {"ContinuedBodyStops", Fault::HoldHalfway, nullptr, 2500,
     {"Started 3000 resumed", "Error 19003 The server sent nothing for 0.3 seconds", "Stopped Interrupted 2400/3000"},
     Body(2500)},
};
INSTANTIATE_TEST_SUITE_P(Transfer, Silence, ::testing::ValuesIn(kSilenceCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A server that keeps sending, a piece at a time: too few bytes over a stretch of the idle
// time-out end the transfer (a trickle), however short the waits between them; a slow link that
// keeps up is never cut, however long the whole file takes. The transfer's clock moves only with
// the pieces: a trickle's byte goes at each reading of the clock once the one before has been sent,
// a slow link's piece at the first reading after the one before has been read, and then the clock
// moves by a part of the time-out.
struct PaceCase {
    const char *name;
    size_t piece;
    bool byReading;        // else a piece once the one before has been read (and read in chunks of a piece)
    double timeOutsAPiece; // the clock's move at each piece
    Log lastEvents;
    bool complete;
    size_t burst = 0;       // pieces sent at once before the clock starts
    size_t partialKept = 0; // bytes the partial file keeps when the transfer is cut
};
void PrintTo(const PaceCase &c, std::ostream *os) { *os << c.name; }

class Pace : public Transfer, public ::testing::WithParamInterface<PaceCase> {};

TEST_P(Pace, TooFewBytesOverTheTimeOutEndTheTransfer)
{
    const PaceCase &c = GetParam();
    server.AddFile("/files/fix.exe", Body(12000));
    server.SetFault(Fault::Paced);
    server.SetPiece(c.piece);
    const double step = 0.3 * c.timeOutsAPiece;
    double now = 0;
    size_t let = c.burst;
    for (size_t piece = 0; piece < c.burst; ++piece)
        server.LetNext();
    bool pieceRead = true;
    Environment environment;
    environment.seconds = [&] {
        if (c.byReading && server.PiecesSent() == let) {
            server.LetNext();
            ++let;
            now += step;
        } else if (!c.byReading && pieceRead) {
            server.LetNext();
            pieceRead = false;
        }
        return now;
    };
    events.onUpdate = [&](int64_t) {
        if (!c.byReading) {
            now += step;
            pieceRead = true;
        }
    };
    HTTP http(&events, environment);
    http.SetIdleTimeout(300);
    if (!c.byReading)
        http.SetChunkSize(static_cast<int32_t>(c.piece));
    const loop::OneShotTimer bound(std::chrono::seconds(120), [&] { http.StopTransfer(); });
    http.StartTransfer(Url(), Dest());

    ASSERT_GE(events.log.size(), c.lastEvents.size());
    EXPECT_EQ(Log(events.log.end() - static_cast<std::ptrdiff_t>(c.lastEvents.size()), events.log.end()),
              c.lastEvents);
    EXPECT_GT(now, c.complete ? 3 * 0.3 : 0.3) << "more than the time-out went by";
    if (c.partialKept > 0) {
        EXPECT_TRUE(TempDir::ReadFile(Partial()) == Body(12000).substr(0, c.partialKept)) << "not what came";
    } else {
        EXPECT_FALSE(fs::exists(Partial())) << "nothing came to keep, or the file is complete";
    }
    EXPECT_EQ(fs::exists(Dest()), c.complete);
    if (c.complete) {
        EXPECT_TRUE(TempDir::ReadFile(Dest()) == Body(12000)) << "not the server's file";
    }
}

const PaceCase kPaceCases[] = {
    // Regression: every byte started the idle time-out again, so a byte now and then kept the
    // transfer going for as long as the server liked.
    {"Trickle", 1, true, 1.0 / 50,
     {"Started 12000 fresh", "Error 19003 The server sends too slowly: fewer than 1024 bytes in 0.3 seconds",
      "Stopped Interrupted 0/12000"},
     false},
    // A kilobyte every 0.6 time-outs: the file takes seven time-outs, and is never cut.
    {"SlowSteadyLink", 1024, false, 0.6, {"Update 12000/12000 100%", "Stopped Complete 12000/12000"}, true},
    // Each stretch counts only its own bytes: a burst of two kilobytes, then a trickle, is cut in
    // the trickle's first whole stretch.
    {"BurstThenTrickle", 1, true, 1.0 / 50,
     {"Update 2048/12000 17%", "Error 19003 The server sends too slowly: fewer than 1024 bytes in 0.3 seconds",
      "Stopped Interrupted 2048/12000"},
     false, 2048, 2048},
    // Each stretch starts where the one before ended: half a kilobyte every quarter of the time-out,
    // two kilobytes a stretch, is never cut over the file's six time-outs, however few bytes came
    // since the last look.
    {"SteadyLinkInSmallPieces", 512, false, 0.25, {"Update 12000/12000 100%", "Stopped Complete 12000/12000"},
     true},
};
INSTANTIATE_TEST_SUITE_P(Transfer, Pace, ::testing::ValuesIn(kPaceCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The pieces of a hostile answer, one at a time, as the scripted peer asks for them.
using Pieces = std::function<std::optional<std::string>(size_t piece)>;

constexpr uint64_t kServerGivesUpAt = 64 * 1024 * 1024;

Pieces Endless(std::string first, std::string unit)
{
    return testsupport::EndlessAnswer(std::move(first), std::move(unit), kServerGivesUpAt);
}

// The whole 3000-byte file as a range, in one chunk of a chunked body, up to its last chunk.
std::string ChunkedRange()
{
    return "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-2999/3000\r\nTransfer-Encoding: chunked\r\n\r\n"
           "BB8\r\n" +
           Body(3000) + "\r\n0\r\n";
}

const std::string kSwitched = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n";
constexpr const char *kSwitchedError =
    "Error 19003 The server was reached, but switched to another protocol (101 Switching Protocols) instead of answering";

// A server that answers with too much, or breaks off: the transfer ends promptly, says what the
// server did, keeps what came as any interrupted transfer does, and its memory stays bounded.
struct HostileCase {
    const char *name;
    Pieces answer;
    ScriptedPeer::After after;
    Log log;
    size_t partialKept; // bytes of the file; 0: no partial file
    bool resetAfterFirstUpdate = false;
};
void PrintTo(const HostileCase &c, std::ostream *os) { *os << c.name; }

class Hostile : public Transfer, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(Hostile, EndsPromptlyWithTheCauseAndBoundedMemory)
{
    const HostileCase &c = GetParam();
    ScriptedPeer peer([&c](size_t, size_t piece) { return c.answer(piece); }, c.after, c.resetAfterFirstUpdate);
    if (c.resetAfterFirstUpdate) {
        peer.LetNext();
        events.onUpdate = [&](int64_t) { peer.LetNext(); };
    }
    HTTP http(&events);
    // A transfer that would go on for ever fails the test instead of hanging it.
    const loop::OneShotTimer bound(std::chrono::seconds(120), [&] { http.StopTransfer(); });
    const testsupport::PeakWatch peak;
    http.StartTransfer(peer.Url("/files/fix.exe"), Dest());
    peak.ExpectRiseBelowKiB(16 * 1024);

    EXPECT_EQ(events.log, c.log);
    if (c.partialKept > 0) {
        EXPECT_EQ(TempDir::ReadFile(Partial()), Body(c.partialKept));
    } else {
        EXPECT_FALSE(fs::exists(Partial()));
    }
    EXPECT_FALSE(fs::exists(Dest()));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return peer.Ended() == 1; }));
    EXPECT_LT(peer.BytesSent(), kServerGivesUpAt / 2) << "the transfer went on reading";
}

const HostileCase kHostileCases[] = {
    // Regression: the trailer fields were kept as the answer's headers and counted as received,
    // without end: the memory grew until the machine ran out.
    {"TrailerFieldsWithoutEnd", Endless(ChunkedRange(), PadLines(1000, 64 * 1024)), ScriptedPeer::After::HangUp,
     {"Started 0 fresh", "Update 1024/0 0%", "Update 2048/0 0%", "Update 3000/0 0%", "Update 3000/0 0%",
      "Error 19003 The server sent more than 300 KB of trailer fields after the body", "Stopped Interrupted 3000/0"},
     3000},
    // Regression: said as "Cannot establish connection ... Out of memory".
    {"HeaderLineOfAGibibyte", Endless("HTTP/1.1 206 Partial Content\r\nX-Long: ", std::string(64 * 1024, 'a')),
     ScriptedPeer::After::HangUp, {"Error 19003 The server sent a header line of 100 KB or longer"}, 0},
    // Regression: said as "Cannot establish connection ... Too large response headers".
    {"HeadWithoutEnd", Endless("HTTP/1.1 206 Partial Content\r\n", PadLines(1000, 64 * 1024)),
     ScriptedPeer::After::HangUp, {"Error 19003 The server sent more than 300 KB of headers"}, 0},
    // Regression: the first length was taken and the library went by the second.
    {"SecondContentLength",
     Once("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-2999/3000\r\nContent-Length: 3000\r\n"
          "Content-Length: 100\r\n\r\n" +
          Body(3000)),
     ScriptedPeer::After::HangUp,
     {"Error 19003 The server sent two different lengths for this file (Content-Length: 3000, 100)"}, 0},
    // Regression: a length past any file read as 0, and was refused as "unable to resume".
    {"LengthOf2To63",
     Once("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-2999/3000\r\nContent-Length: 9223372036854775808"
          "\r\n\r\n" +
          Body(3000)),
     ScriptedPeer::After::HangUp,
     {"Error 19003 The server sent a length too large for any file (Content-Length: 9223372036854775808)"}, 0},
    // Regression: refused as "unable to resume" on a fresh request.
    {"RangeForAnotherStart",
     Once("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 56-99/100\r\nContent-Length: 44\r\n\r\n" +
          Body(44)),
     ScriptedPeer::After::HangUp,
     {"Error 19003 The server sent a range other than the one asked for, from byte 0 to the end of the file "
      "(Content-Range: bytes 56-99/100)"},
     0},
    // Regression: "did not complete", with no reason.
    {"ResetHalfway",
     Once("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-2999/3000\r\nContent-Length: 3000\r\n\r\n" +
          Body(1500)),
     ScriptedPeer::After::Reset,
     {"Started 3000 fresh", "Update 1024/3000 34%", "Update 1500/3000 50%", "Update 1500/3000 50%",
      "Error 19003 The server broke the connection off before the end of its answer", "Stopped Interrupted 1500/3000"},
     1500, true},
    // Regression: a body that ended as if whole before the end of its range said nothing of why.
    {"ChunkedRangeEndsEarly",
     Once("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-2999/3000\r\nTransfer-Encoding: chunked\r\n\r\n"
          "5DC\r\n" +
          Body(1500) + "\r\n0\r\n\r\n"),
     ScriptedPeer::After::Hold,
     {"Started 0 fresh", "Update 1024/0 0%", "Update 1500/0 0%", "Update 1500/0 0%",
      "Error 19003 The server ended its answer at byte 1500, before the end of the range it named (bytes 0-2999/3000)",
      "Stopped Interrupted 1500/0"},
     1500},
    {"RangeEndedByTheConnectionEarly",
     Once("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-2999/3000\r\n\r\n" + Body(1500)),
     ScriptedPeer::After::HangUp,
     {"Started 0 fresh", "Update 1024/0 0%", "Update 1500/0 0%", "Update 1500/0 0%",
      "Error 19003 The server ended its answer at byte 1500, before the end of the range it named (bytes 0-2999/3000)",
      "Stopped Interrupted 1500/0"},
     1500},
    // Regression: an answer that switched protocols unasked was said as "Cannot establish
    // connection", or waited on for ever.
    {"SwitchesProtocolsAndSends", Once(kSwitched + Body(100)), ScriptedPeer::After::HangUp, {kSwitchedError}, 0},
    {"SwitchesProtocolsAndHangsUp", Once(kSwitched), ScriptedPeer::After::HangUp, {kSwitchedError}, 0},
    {"SwitchesProtocolsAndHolds", Once(kSwitched), ScriptedPeer::After::Hold, {kSwitchedError}, 0},
    // Regression: "Cannot establish connection" for a server that was reached, whose answer the
    // library took as whole.
    {"ClosedAfterTheStatusLine", Once("HTTP/1.1 206 Partial Content\r\n"), ScriptedPeer::After::HangUp,
     {"Error 19003 The server closed the connection before the end of the headers of its answer"}, 0},
    // Regression: "Cannot establish connection" for a server that took the request.
    {"ClosedWithoutAnswer", [](size_t) { return std::optional<std::string>(); }, ScriptedPeer::After::HangUp,
     {"Error 19003 The server closed the connection without answering"}, 0},
};
INSTANTIATE_TEST_SUITE_P(Transfer, Hostile, ::testing::ValuesIn(kHostileCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A clock that moves with what a paced peer sends: at each reading, once the transfer has read the
// piece before, the next piece goes and the clock moves on by secondsAPiece. Time passes while the
// transfer waits for the peer, not between two readings of its own: each reading comes after the
// peer, once it has the request, has sent the piece it may send, as on a busy machine; and a piece
// sent but not yet read leaves the clock where it was.
Environment PacedClock(ScriptedPeer &peer, double secondsAPiece, double &now)
{
    Environment environment;
    environment.seconds = [&peer, secondsAPiece, &now, let = size_t{0}]() mutable {
        (void)testsupport::WaitUntil([&] { return peer.PiecesSent() == let || peer.Requests().size() == peer.Ended(); });
        if (peer.PiecesSent() == let && peer.ReadByTheClient()) {
            peer.LetNext();
            ++let;
            now += secondsAPiece;
        }
        return now;
    };
    return environment;
}

// A head that trickles (interim answers, header lines, a status line a byte at a time) ends the
// transfer with an idle time-out once the time-out has gone by since the request, however many
// bytes it brings: none of them is the file. The transfer's clock moves with the pieces the server
// sends: one at each reading of the clock, once the one before has been read.
struct TrickleCase {
    const char *name;
    std::function<std::string(size_t piece)> piece;
    double secondsAPiece;
    const char *error = "The server did not send the headers of its answer within 2 seconds";
};
void PrintTo(const TrickleCase &c, std::ostream *os) { *os << c.name; }

class TricklingHead : public Transfer, public ::testing::WithParamInterface<TrickleCase> {};

TEST_P(TricklingHead, EndsAtTheTimeOut)
{
    const TrickleCase &c = GetParam();
    ScriptedPeer peer([&c](size_t, size_t piece) { return std::optional(c.piece(piece)); },
                      ScriptedPeer::After::HangUp, true);
    double now = 0;
    HTTP http(&events, PacedClock(peer, c.secondsAPiece, now));
    http.SetIdleTimeout(2000);
    const loop::OneShotTimer bound(std::chrono::seconds(120), [&] { http.StopTransfer(); });
    http.StartTransfer(peer.Url("/files/fix.exe"), Dest());

    EXPECT_EQ(events.log, Log{std::string("Error 19003 ") + c.error});
    EXPECT_LE(now, 2 + 2 * c.secondsAPiece) << "seconds of the transfer's clock";
    EXPECT_FALSE(fs::exists(Partial()));
}

const TrickleCase kTrickleCases[] = {
    // Regression: interim answers or header lines just above the low-speed limit counted as
    // progress, and the head went on until the library's cap, for most of two hours at a time-out
    // of 30 seconds.
    {"InterimAnswersEveryHalfSecond",
     [](size_t) { return "HTTP/1.1 103 Early Hints\r\n" + PadLines(100, 600) + "\r\n"; }, 0.5},
    {"HeaderLinesAt750BytesASecond",
     [](size_t piece) { return piece == 0 ? std::string("HTTP/1.1 206 Partial Content\r\n") : PadLines(75, 75); },
     0.1},
    // A line reaches the transfer only whole: a line that drips is silence to it.
    {"StatusLineAByteEveryTwoThirdsOfTheTimeOut",
     [](size_t piece) { return std::string(1, "HTTP/1.1 206 Partial Content\r\nX-Pad: aaaa"[piece % 44]); },
     4.0 / 3, "The server sent nothing for 2 seconds"},
};
INSTANTIATE_TEST_SUITE_P(Transfer, TricklingHead, ::testing::ValuesIn(kTrickleCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Trailer fields after a chunked body bring nothing of the file: however steadily they come, the
// low-speed limit ends the transfer for them as for a trickle of the body. The whole body comes with
// the head, then one line of trailer fields at each move of the transfer's clock.
struct TrailerCase {
    const char *name;
    size_t line;          // bytes of a trailer line
    double secondsALine;
};
void PrintTo(const TrailerCase &c, std::ostream *os) { *os << c.name; }

class TricklingTrailers : public Transfer, public ::testing::WithParamInterface<TrailerCase> {};

TEST_P(TricklingTrailers, EndWithTheLowSpeedCause)
{
    const TrailerCase &c = GetParam();
    ScriptedPeer peer(
        [&c](size_t, size_t piece) { return std::optional(piece == 0 ? ChunkedRange() : PadLines(c.line, c.line)); },
        ScriptedPeer::After::HangUp, true);
    double now = 0;
    HTTP http(&events, PacedClock(peer, c.secondsALine, now));
    http.SetIdleTimeout(2000);
    const loop::OneShotTimer bound(std::chrono::seconds(120), [&] { http.StopTransfer(); });
    http.StartTransfer(peer.Url("/files/fix.exe"), Dest());

    EXPECT_EQ(events.log, (Log{"Started 0 fresh", "Update 1024/0 0%", "Update 2048/0 0%",
                               "Error 19003 The server sends too slowly: fewer than 1024 bytes in 2 seconds",
                               "Stopped Interrupted 2048/0"}));
    EXPECT_LE(now, 4 * 2 + 2 * c.secondsALine) << "seconds of the transfer's clock";
    EXPECT_TRUE(TempDir::ReadFile(Partial()) == Body(2048)) << "not what came";
}

const TrailerCase kTrailerCases[] = {
    // Regression: counted as progress, a line of 1.1 KB every 25 seconds kept a transfer with the
    // time-out of 30 seconds going until the bound on trailer fields, for about two hours.
    {"ALineOf1100BytesEvery25SecondsOfA30SecondTimeOut", 1100, 2.0 * 25 / 30},
    {"ShortLinesTenTimesASecond", 100, 0.1},
};
INSTANTIATE_TEST_SUITE_P(Transfer, TricklingTrailers, ::testing::ValuesIn(kTrailerCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Heads that the library reads otherwise than a reader of our own once did: the answer's status
// line is the first line of its head, whatever the lines after it look like; a line that begins
// with CR ends the head, whatever follows it on the line; a line that begins with a blank goes on
// with the field before it. The head is `start`, the fields of the range (unless the row leaves
// them out), then `end`.
struct LibraryHeadCase {
    const char *name;
    std::string start;
    std::string end = "\r\n";
    bool range = true;
    // Why the transfer refuses the answer, which the library reads without the range it names; else
    // the file is saved.
    const char *refusal = nullptr;
};
void PrintTo(const LibraryHeadCase &c, std::ostream *os) { *os << c.name; }

class LibraryHead : public Transfer, public ::testing::WithParamInterface<LibraryHeadCase> {
protected:
    // The head of the answer to a fresh request for a file of `size` bytes.
    std::string Head(size_t size) const
    {
        const std::string last = std::to_string(size - 1), length = std::to_string(size);
        const std::string range = GetParam().range ? "Content-Range: bytes 0-" + last + "/" + length + "\r\n" : "";
        return GetParam().start + range + "Content-Length: " + length + "\r\n" + GetParam().end;
    }
};

// Regression: such a head was never done for the transfer: "Cannot establish connection" for a
// good answer, or "The answer has no status line" thrown out of StartTransfer; the line that ended
// it was read as a field: a good answer refused as encoded, or for two lengths, and one without a
// range taken.
TEST_P(LibraryHead, IsTheAnswersHead)
{
    const LibraryHeadCase &c = GetParam();
    const RawPeer peer(Head(3000) + Body(3000));
    HTTP http(&events);
    const loop::OneShotTimer bound(std::chrono::seconds(120), [&] { http.StopTransfer(); });
    http.StartTransfer(peer.Url("/files/fix.exe"), Dest());

    if (c.refusal) {
        EXPECT_EQ(events.log, Log{std::string("Error 19003 ") + c.refusal});
        EXPECT_FALSE(fs::exists(Dest()));
        EXPECT_FALSE(fs::exists(Partial()));
        return;
    }
    EXPECT_EQ(events.log, (Log{"Started 3000 fresh", "Update 1024/3000 34%", "Update 2048/3000 68%",
                               "Update 3000/3000 100%", "Update 3000/3000 100%", "Stopped Complete 3000/3000"}));
    EXPECT_TRUE(TempDir::ReadFile(Dest()) == Body(3000)) << "not the file";
}

const LibraryHeadCase kLibraryHeadCases[] = {
    {"FieldNamedLikeAVersion", "HTTP/1.1 206 Partial Content\r\nHTTP/x 1: y\r\n"},
    {"FieldNamedLikeAVersionAfterAnInterimAnswer",
     "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 206 Partial Content\r\nHTTP/x 2: y\r\n"},
    {"EndedByCRAndMore", "HTTP/1.1 206 Partial Content\r\n", "\rX\r\n"},
    {"TwoBlanksBeforeTheCode", "HTTP/1.1  206 Partial Content\r\n"},
    {"EndedByALineNamingAnEncoding", "HTTP/1.1 206 Partial Content\r\n", "\rContent-Encoding: gzip\r\n"},
    {"EndedByALineNamingALength", "HTTP/1.1 206 Partial Content\r\n", "\rContent-Length: 5\r\n"},
    {"EndedByALineNamingARange", "HTTP/1.1 206 Partial Content\r\n", "\rContent-Range: bytes 0-2999/3000\r\n", false,
     "The server sent a range other than the one asked for, from byte 0 to the end of the file (no Content-Range)"},
    {"FieldGoesOnWithAnEncoding", "HTTP/1.1 206 Partial Content\r\nX-A: 1\r\n Content-Encoding: gzip\r\n"},
};
INSTANTIATE_TEST_SUITE_P(Transfer, LibraryHead, ::testing::ValuesIn(kLibraryHeadCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The heads of kLibraryHeadCases whose answers are taken.
std::vector<LibraryHeadCase> TakenHeads()
{
    std::vector<LibraryHeadCase> taken;
    for (const LibraryHeadCase &c : kLibraryHeadCases) {
        if (!c.refusal)
            taken.push_back(c);
    }
    return taken;
}

class TakenLibraryHead : public LibraryHead {};

// Wakes a second of a transfer that waits on the network: its steps wait up to 20 ms each, so it
// wakes some 50 times a second, however busy the machine; a loop that spins wakes thousands of
// times in even the little CPU time a busy machine gives it.
constexpr double kMostWakesASecond = 250;

// Regression: once the body's first 256 KB filled the read-ahead, the connection was paused and the
// wait for the head went on without waiting, at a full core until the idle time-out (for ever in
// the download tool, which sets none). The server sends five chunks of a file of 600 KB, then
// nothing: the transfer takes them, then waits on the network for the time-out. It reads its clock
// through the seam once at every wake of its waiting loops, so the readings tell how often it woke.
TEST_P(TakenLibraryHead, IsWaitedOnWithoutSpinning)
{
    constexpr size_t kChunk = 64 * 1024, kFile = 600 * 1024, kSent = 5 * kChunk;
    const RawPeer peer(Head(kFile) + Body(kSent), RawPeer::After::Hold);
    const auto Seconds = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    size_t readings = 0;
    Environment environment;
    environment.seconds = [&] {
        ++readings;
        return Seconds();
    };
    HTTP http(&events, environment);
    http.SetChunkSize(kChunk);
    http.SetIdleTimeout(2000);
    const loop::OneShotTimer bound(std::chrono::seconds(120), [&] { http.StopTransfer(); });
    const double start = Seconds();
    http.StartTransfer(peer.Url("/files/fix.exe"), Dest());
    const double took = Seconds() - start;

    ASSERT_GE(events.log.size(), 3u);
    EXPECT_EQ(events.log.front(), "Started 614400 fresh");
    ASSERT_EQ(Log(events.log.end() - 2, events.log.end()),
              (Log{"Error 19003 The server sent nothing for 2 seconds", "Stopped Interrupted 327680/614400"}));
    EXPECT_LT(static_cast<double>(readings) / took, kMostWakesASecond) << readings << " wakes in " << took << " s";
}

INSTANTIATE_TEST_SUITE_P(Transfer, TakenLibraryHead, ::testing::ValuesIn(TakenHeads()),
                         [](const auto &info) { return std::string(info.param.name); });

// The thread's loop, counting its turns: every wait of a transfer yields to the loop once a turn.
class CountingLoop final : public loop::MessageLoop {
public:
    CountingLoop() { loop::Install(this); }
    ~CountingLoop() override { loop::Install(nullptr); }
    CountingLoop(const CountingLoop &) = delete;
    CountingLoop &operator=(const CountingLoop &) = delete;

    void ProcessPending() override
    {
        ++turns;
        m_loop.ProcessPending();
    }
    loop::TimerId StartTimer(std::chrono::milliseconds delay, std::function<void()> tick) override
    {
        return m_loop.StartTimer(delay, std::move(tick));
    }
    void StopTimer(loop::TimerId id) override { m_loop.StopTimer(id); }
    void Post(std::function<void()> work) override { m_loop.Post(std::move(work)); }

    size_t turns = 0;

private:
    loop::PlainLoop m_loop;
};

// How the callers wait for a server that stops sending: the download tool until the user cancels,
// the data update until its time-out.
struct StallCase {
    const char *name;
    int32_t idleTimeout;
    Log end; // the last events
};
void PrintTo(const StallCase &c, std::ostream *os) { *os << c.name; }

class StallInsideAChunk : public Transfer, public ::testing::WithParamInterface<StallCase> {};

// The server sends five chunks of 64 KiB of a chunked body and 1,000 bytes of the sixth, then holds
// the connection: the transfer takes what makes whole chunks of its own (1024 bytes, as its callers
// read), then waits on the network with the rest at hand, short of a chunk.
TEST_P(StallInsideAChunk, IsWaitedOnWithoutSpinning)
{
    const StallCase &c = GetParam();
    constexpr size_t kChunk = 64 * 1024, kFile = 600 * 1024, kWhole = 5 * kChunk;
    const std::string file = Body(kFile);
    std::string body;
    for (size_t at = 0; at < kWhole; at += kChunk)
        body += "10000\r\n" + file.substr(at, kChunk) + "\r\n";
    body += "10000\r\n" + file.substr(kWhole, 1000);
    const RawPeer peer("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-" + std::to_string(kFile - 1) + "/" +
                           std::to_string(kFile) + "\r\nTransfer-Encoding: chunked\r\n\r\n" + body,
                       RawPeer::After::Hold);
    const auto Seconds = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    CountingLoop counting;
    HTTP http(&events);
    http.SetChunkSize(1024);
    http.SetIdleTimeout(c.idleTimeout);
    // From the last whole chunk on, the server sends nothing.
    size_t turnsThen = 0;
    double then = 0;
    std::optional<loop::OneShotTimer> cancel;
    events.onUpdate = [&](int64_t received) {
        if (received != static_cast<int64_t>(kWhole))
            return;
        turnsThen = counting.turns;
        then = Seconds();
        if (c.idleTimeout == 0)
            cancel.emplace(std::chrono::seconds(2), [&] { http.StopTransfer(); });
    };
    const loop::OneShotTimer bound(std::chrono::seconds(120), [&] { http.StopTransfer(); });
    http.StartTransfer(peer.Url("/files/fix.exe"), Dest());
    const double held = Seconds() - then;
    const size_t turns = counting.turns - turnsThen;

    ASSERT_GE(events.log.size(), c.end.size());
    EXPECT_EQ(Log(events.log.end() - static_cast<std::ptrdiff_t>(c.end.size()), events.log.end()), c.end);
    EXPECT_GT(held, 1.5);
    EXPECT_LT(static_cast<double>(turns) / held, kMostWakesASecond) << turns << " turns in " << held << " s";
    EXPECT_EQ(TempDir::ReadFile(Partial()), file.substr(0, kWhole));
}

const StallCase kStallCases[] = {
    {"UntilTheUserCancels", 0, {"Update 327680/0 0%", "Stopped Cancelled 327680/0"}},
    {"UntilTheTimeOut", 2000,
     {"Update 327680/0 0%", "Error 19003 The server sent nothing for 2 seconds", "Stopped Interrupted 327680/0"}},
};
INSTANTIATE_TEST_SUITE_P(Transfer, StallInsideAChunk, ::testing::ValuesIn(kStallCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Every field the transfer reads is read the one way, whatever line its value begins on: a field
// whose first line is empty and whose value goes on from the next (the library keeps a CR and a
// blank before such a value) gives what the same field on one line gives. The head is `head`, with
// `folded` so written, then the body of a file of `size` bytes.
struct FoldedCase {
    const char *name;
    std::string head; // the status line and the fields, each line ended
    const char *folded;
    size_t size = 3000;
    // What the transfer makes of the head on one line: its first event, and the validator beside the
    // partial file at the first Update (none: no Update, or no validator).
    const char *first = "Started 3000 fresh";
    const char *validator = nullptr;
    // The library itself refuses the field so written: why, as the transfer's Error says it.
    const char *libraryRefusal = nullptr;
};
void PrintTo(const FoldedCase &c, std::ostream *os) { *os << c.name; }

class FoldedField : public ::testing::TestWithParam<FoldedCase> {};

TEST_P(FoldedField, IsReadAsOnOneLine)
{
    const FoldedCase &c = GetParam();
    // What a transfer of an answer with this head comes to.
    struct Outcome {
        std::vector<std::string> log;
        std::optional<std::string> validator;
        std::optional<std::string> file;
    };
    const auto transfer = [&c](const std::string &head) {
        const TempDir temp("qvxTransfer");
        const std::string dest = temp.Path() + "/fix.exe", partial = temp.Path() + "/qvx_tmp_fix.exe.tmp";
        const RawPeer peer(head + "\r\n" + Body(c.size));
        Outcome outcome;
        Recorder events;
        events.onUpdate = [&](int64_t) {
            if (events.figures.size() == 1 && fs::exists(partial + ".validator"))
                outcome.validator = TempDir::ReadFile(partial + ".validator");
        };
        HTTP http(&events);
        http.StartTransfer(peer.Url("/files/fix.exe"), dest);
        outcome.log = events.log;
        if (fs::exists(dest))
            outcome.file = TempDir::ReadFile(dest);
        return outcome;
    };
    const std::string name = std::string("\r\n") + c.folded + ":";
    const auto at = c.head.find(name + " ");
    ASSERT_NE(at, std::string::npos) << "no field " << c.folded << " to fold";
    const std::string folded = c.head.substr(0, at) + name + "\r\n " + c.head.substr(at + name.size() + 1);

    const Outcome onOneLine = transfer(c.head);
    ASSERT_FALSE(onOneLine.log.empty());
    EXPECT_EQ(onOneLine.log.front(), c.first);
    EXPECT_EQ(onOneLine.validator, c.validator ? std::optional<std::string>(c.validator) : std::nullopt);
    const Outcome goingOn = transfer(folded);
    if (c.libraryRefusal) {
        EXPECT_EQ(goingOn.log, Log{std::string("Error 19003 ") + c.libraryRefusal});
        EXPECT_FALSE(goingOn.file);
        return;
    }
    EXPECT_EQ(goingOn.log, onOneLine.log);
    EXPECT_EQ(goingOn.validator, onOneLine.validator);
    EXPECT_TRUE(goingOn.file == onOneLine.file) << "not the same file";
}

constexpr const char *kRange = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-2999/3000\r\n";

const FoldedCase kFoldedCases[] = {
    // Regression: refused as "a range other than the one asked for", naming the range asked for.
    {"ContentRange", std::string(kRange) + "Content-Length: 3000\r\n", "Content-Range"},
    {"ContentRangeOfAnEmptyFile", "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */0\r\n", "Content-Range",
     0, "Started 0 fresh"},
    // The library reads a length from the field's first line only.
    {"ContentLength", std::string(kRange) + "Content-Length: 3000\r\n", "Content-Length", 3000, "Started 3000 fresh",
     nullptr, "Invalid Content-Length: value"},
    // Regression: kept beside the partial file after a blank, and a weak one taken for a strong one.
    {"StrongETag", std::string(kRange) + "Content-Length: 3000\r\nETag: \"v1\"\r\n", "ETag", 3000, "Started 3000 fresh",
     "ETag: \"v1\"\n"},
    {"WeakETag",
     std::string(kRange) + "Content-Length: 3000\r\nETag: W/\"v1\"\r\nLast-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n"
                           "Date: Sun, 06 Nov 1994 08:49:39 GMT\r\n",
     "ETag"},
    {"LastModified",
     std::string(kRange) + "Content-Length: 3000\r\nLast-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n"
                           "Date: Sun, 06 Nov 1994 08:49:39 GMT\r\n",
     "Last-Modified", 3000, "Started 3000 fresh", "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT\n"},
    {"Date",
     std::string(kRange) + "Content-Length: 3000\r\nLast-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n"
                           "Date: Sun, 06 Nov 1994 08:49:39 GMT\r\n",
     "Date", 3000, "Started 3000 fresh", "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT\n"},
    {"ContentEncoding", std::string(kRange) + "Content-Encoding: gzip\r\n", "Content-Encoding", 3000,
     "Error 19003 The server sent this file encoded (gzip) instead of as it is stored, so it cannot be saved"},
    {"TransferEncoding", std::string(kRange) + "Transfer-Encoding: gzip\r\n", "Transfer-Encoding", 3000,
     "Error 19003 The server sent this file encoded (gzip) instead of as it is stored, so it cannot be saved"},
    {"ContentType", "HTTP/1.1 206 Partial Content\r\nContent-Type: multipart/byteranges; boundary=SEP\r\n", "Content-Type",
     3000, "Error 19003 The server sent this file in pieces (multipart/byteranges) instead of the one range asked for, "
           "so it cannot be saved"},
};
INSTANTIATE_TEST_SUITE_P(Transfer, FoldedField, ::testing::ValuesIn(kFoldedCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A resumed download whose roll-back bytes differ starts again from byte 0 in the same
// StartTransfer, after its Started: whatever ends the request from byte 0, a refusal included,
// raises Stopped. The partial file (64 bytes, version "v1") is continued from byte 56; the server
// answers that range of version "v1", but with other bytes.
struct RestartCase {
    const char *name;
    std::optional<std::string> answer; // to the request from byte 0; nothing: it hangs up
    const char *error;
};
void PrintTo(const RestartCase &c, std::ostream *os) { *os << c.name; }

class RefusalAfterARestart : public Transfer, public ::testing::WithParamInterface<RestartCase> {};

TEST_P(RefusalAfterARestart, RaisesStopped)
{
    const RestartCase &c = GetParam();
    TempDir::WriteFile(Partial(), Body(64));
    TempDir::WriteFile(Partial() + ".validator", "ETag: \"v1\"\n");
    const std::string otherBytes =
        "HTTP/1.1 206 Partial Content\r\nETag: \"v1\"\r\nContent-Range: bytes 56-99/100\r\nContent-Length: 44\r\n\r\n" +
        std::string(8, '#') + Body(100).substr(64);
    ScriptedPeer peer([&](size_t connection, size_t piece) -> std::optional<std::string> {
        if (piece > 0)
            return std::nullopt;
        return connection == 0 ? std::optional(otherBytes) : c.answer;
    });
    HTTP http(&events);
    http.SetAutoResume(true);
    http.SetRollback(8);
    http.StartTransfer(peer.Url("/files/fix.exe"), Dest());

    EXPECT_EQ(events.log, (Log{"Started 100 resumed", std::string("Error 19003 ") + c.error, "Stopped Interrupted 0/0"}));
    const auto requests = peer.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].find("\r\nRange: bytes=56-\r\n"), std::string::npos) << requests[0];
    EXPECT_NE(requests[1].find("\r\nRange: bytes=0-\r\n"), std::string::npos) << requests[1];
    EXPECT_FALSE(fs::exists(Partial()));
    EXPECT_FALSE(fs::exists(Partial() + ".validator"));
    EXPECT_FALSE(fs::exists(Dest()));
}

const RestartCase kRestartCases[] = {
    // Regression: a refused answer after the restart raised Error and no Stopped.
    {"WholeFile", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + Body(100),
     "The server is unable to resume this download"},
    {"NotFound", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", "The requested link was not found"},
    {"ServerError", "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n",
     "The server returned the following response:\r\n\r\nHTTP/1.1 500 Internal Server Error\r"},
    {"RangeForAnotherStart",
     "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 56-99/100\r\nContent-Length: 44\r\n\r\n" +
         Body(100).substr(56),
     "The server sent a range other than the one asked for, from byte 0 to the end of the file (Content-Range: "
     "bytes 56-99/100)"},
    {"TwoLengths",
     "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-99/100\r\nContent-Length: 100\r\nContent-Length: 44"
     "\r\n\r\n" +
         Body(100),
     "The server sent two different lengths for this file (Content-Length: 100, 44)"},
    {"Encoded",
     "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-99/100\r\nContent-Length: 100\r\n"
     "Content-Encoding: gzip\r\n\r\n" +
         Body(100),
     "The server sent this file encoded (gzip) instead of as it is stored, so it cannot be saved"},
    {"InPieces",
     "HTTP/1.1 206 Partial Content\r\nContent-Type: multipart/byteranges; boundary=SEP\r\nContent-Length: 4\r\n"
     "\r\n--SEP",
     "The server sent this file in pieces (multipart/byteranges) instead of the one range asked for, so it cannot be "
     "saved"},
    {"NoAnswer", std::nullopt, "The server closed the connection without answering"},
};
INSTANTIATE_TEST_SUITE_P(Transfer, RefusalAfterARestart, ::testing::ValuesIn(kRestartCases),
                         [](const auto &info) { return std::string(info.param.name); });

// An empty file has no range to send: servers answer 416 "bytes */0" (the test server) or a 200 of
// no bytes (nginx, lighttpd). Either is the empty file to a fresh request, and only that 200.
struct EmptyCase {
    const char *name;
    const char *answer; // else the test server's empty file
    size_t partialBefore;
    Log log;
};
void PrintTo(const EmptyCase &c, std::ostream *os) { *os << c.name; }

class EmptyFile : public Transfer, public ::testing::WithParamInterface<EmptyCase> {};

TEST_P(EmptyFile, IsDownloadedOnlyFromAnAnswerThatSaysSo)
{
    const EmptyCase &c = GetParam();
    if (c.partialBefore > 0)
        LeavePartial(Body(c.partialBefore));
    server.AddFile("/files/fix.exe", "");
    std::optional<RawPeer> peer;
    if (c.answer)
        peer.emplace(c.answer);
    HTTP http(&events);
    http.SetAutoResume(true);
    http.StartTransfer(peer ? peer->Url("/files/fix.exe") : Url(), Dest());
    EXPECT_EQ(events.log, c.log);
    const bool complete = c.log.back().starts_with("Stopped Complete");
    EXPECT_EQ(fs::exists(Dest()), complete);
    if (complete) {
        EXPECT_EQ(TempDir::ReadFile(Dest()), "");
    }
    EXPECT_FALSE(fs::exists(Partial()));
}

const EmptyCase kEmptyCases[] = {
    {"Unsatisfiable", nullptr, 0, {"Started 0 fresh", "Update 0/0 0%", "Stopped Complete 0/0"}},
    {"WholeOfNoBytes", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", 0,
     {"Started 0 fresh", "Update 0/0 0%", "Stopped Complete 0/0"}},
    // A body that ends with the connection may have been cut before its first byte.
    {"WholeWithoutLength", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", 0,
     {"Error 19003 The server is unable to resume this download"}},
    // A file continued from its partial file is not empty: the server no longer continues it.
    {"NoBytesToAContinuedTransfer", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", 2500,
     {"Error 19003 The server is unable to resume this download"}},
};
INSTANTIATE_TEST_SUITE_P(Transfer, EmptyFile, ::testing::ValuesIn(kEmptyCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Regression: a date kept in another form was sent back in If-Range as it was; a sender must use
// the IMF-fixdate form (RFC 9110), and a server that compares the texts answered the whole file.
TEST_F(Transfer, IfRangeSendsTheDateInTheOneFormASenderUses)
{
    server.SetValidators(testserver::Validators::LastModified);
    server.AddFile("/files/fix.exe", Body(3000));
    LeavePartial(Body(2048));
    const std::string kept = TempDir::ReadFile(Partial() + ".validator");
    ASSERT_TRUE(kept.starts_with("Last-Modified: ")) << kept;
    const auto seconds = ParseHttpDate(kept.substr(15, kept.size() - 16));
    ASSERT_TRUE(seconds);
    // The same date in the obsolete RFC 850 form.
    const std::time_t when = static_cast<std::time_t>(*seconds);
    std::tm utc{};
    ::gmtime_r(&when, &utc);
    char rfc850[64];
    std::strftime(rfc850, sizeof rfc850, "%A, %d-%b-%y %H:%M:%S GMT", &utc);
    TempDir::WriteFile(Partial() + ".validator", std::string("Last-Modified: ") + rfc850 + "\n");

    HTTP http(&events);
    http.SetAutoResume(true);
    http.StartTransfer(Url(), Dest());
    EXPECT_EQ(server.Requests().at(m_requestsBefore).Header("If-Range"), ImfFixdate(*seconds));
    EXPECT_EQ(events.log.front(), "Started 3000 resumed");
    EXPECT_EQ(events.log.back(), "Stopped Complete 3000/3000");
    EXPECT_EQ(TempDir::ReadFile(Dest()), Body(3000));
}

// Regression: a read of one byte ended the transfer as if the body were over.
TEST_F(Transfer, OneByteChunksDoNotEndTheTransfer)
{
    server.AddFile("/files/fix.exe", Body(40));
    HTTP http(&events);
    http.SetChunkSize(1);
    http.StartTransfer(Url(), Dest());
    EXPECT_EQ(events.log.size(), 1u + 41u + 1u);
    EXPECT_EQ(events.log.back(), "Stopped Complete 40/40");
    EXPECT_EQ(TempDir::ReadFile(Dest()), Body(40));
}

// The free-space check takes the body's size from its Content-Length, else from the range its
// Content-Range names: a body without a length (chunked, or ended by the connection as HTTP/1.0
// ends it) that would not fit is refused before anything is written, as one with a length is.
struct RoomCase {
    const char *name;
    Fault fault;
    const char *answer; // else the test server, with the fault
    const char *stopped;
};
void PrintTo(const RoomCase &c, std::ostream *os) { *os << c.name; }

class Room : public Transfer, public ::testing::WithParamInterface<RoomCase> {};

TEST_P(Room, NotEnoughFreeSpaceInterruptsBeforeAnyWrite)
{
    const RoomCase &c = GetParam();
    server.SetFault(c.fault);
    std::optional<RawPeer> peer;
    if (c.answer)
        peer.emplace(std::string(c.answer) + Body(3000));
    std::string askedFor;
    Environment environment;
    environment.freeSpace = [&](const std::string &path) -> std::optional<double> {
        askedFor = path;
        return 2999;
    };
    HTTP http(&events, environment);
    http.StartTransfer(peer ? peer->Url("/files/fix.exe") : Url(), Dest());
    EXPECT_EQ(events.log, (Log{"Error 19004 There is not enough free space on disk for this file", c.stopped}));
    EXPECT_EQ(askedFor, Partial());
    EXPECT_FALSE(fs::exists(Partial()));
    EXPECT_FALSE(fs::exists(Partial() + ".validator"));
    EXPECT_FALSE(fs::exists(Dest()));
}

const RoomCase kRoomCases[] = {
    {"LengthTold", Fault::None, nullptr, "Stopped Interrupted 0/3000"},
    // Regression: without a Content-Length the check let the body through, and it was written until
    // the disk was full.
    {"ChunkedRange", Fault::NoContentLength, nullptr, "Stopped Interrupted 0/0"},
    {"RangeEndedByTheConnection", Fault::None,
     "HTTP/1.0 206 Partial Content\r\nContent-Range: bytes 0-2999/3000\r\nETag: \"v1\"\r\n\r\n",
     "Stopped Interrupted 0/0"},
};
INSTANTIATE_TEST_SUITE_P(Transfer, Room, ::testing::ValuesIn(kRoomCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The same on a small disk of its own, as the system tells its free space: a chunked range larger
// than the disk takes none of it.
TEST_F(Transfer, ARangeLargerThanTheDiskTakesNoneOfIt)
{
    testsupport::SmallDisk disk(m_dir, 256 * 1024);
    if (!disk.Made())
        GTEST_SKIP() << disk.Failure();
    server.AddFile("/files/fix.exe", Body(1024 * 1024));
    server.SetFault(Fault::NoContentLength);
    const uint64_t free = disk.Free();
    HTTP http(&events);
    http.StartTransfer(Url(), Dest());
    EXPECT_EQ(events.log, (Log{"Error 19004 There is not enough free space on disk for this file",
                               "Stopped Interrupted 0/0"}));
    EXPECT_EQ(disk.Free(), free);
    EXPECT_TRUE(fs::is_empty(m_dir));
}

TEST_F(Transfer, RateAndTimeFollowTheClock)
{
    double now = 100;
    Environment environment;
    environment.seconds = [&] { return now; };
    HTTP http(&events, environment);
    events.onUpdate = [&](int64_t) { now += 1; };
    http.StartTransfer(Url(), Dest());
    // The rate clock starts a second early; every chunk takes one more second.
    using Figures = std::vector<std::pair<int64_t, int64_t>>;
    EXPECT_EQ(events.figures, (Figures{{1024'0000, 1'9297}, {1024'0000, 9297}, {1000'0000, 0}, {750'0000, 0}}));
    EXPECT_EQ(events.stoppedRate, 750'0000);
}

TEST_F(Transfer, PartialFileInTheTempFolderOrStraightIntoTheDestination)
{
    HTTP http(&events);
    http.SetTempFolder((m_dir / "parts").string());
    http.SetTempFilePrefix("_");
    http.SetTempFileSuffix(".ksd");
    http.StartTransfer(Url(), Dest());
    EXPECT_EQ(events.startedTempPath, (m_dir / "parts" / "_fix.exe.ksd").string());
    EXPECT_EQ(TempDir::ReadFile(Dest()), Body(3000));

    HTTP straight(&events);
    straight.StartTransfer(Url(), Dest("renamed.exe"));
    EXPECT_EQ(events.startedTempPath, Dest("renamed.exe"));
    EXPECT_EQ(TempDir::ReadFile(Dest("renamed.exe")), Body(3000));
}

TEST_F(Transfer, FailureToWriteIsRaisedWithoutStopped)
{
    HTTP http(&events);
    http.SetTempFolder((m_dir / "missing" / "parts").string()); // only one level is created
    try {
        http.StartTransfer(Url(), Dest());
        FAIL() << "no error raised";
    } catch (const com::Error &e) {
        EXPECT_EQ(e.Source(), "qvxTransfer.Transfer.StartTransfer");
    }
    EXPECT_TRUE(events.log.empty());
}

// A partial file whose write fails for real ends the transfer with a raised error that says the
// disk is full, and no Stopped: the old destination stays, and the partial file keeps the bytes
// written, which a later transfer continues once there is room. Past a file-size limit the write is
// cut short and then refused (EFBIG); on a full disk it is refused (ENOSPC): here a small disk whose
// free space the body fits, but not beside the page its validator takes.
struct WriteFailureCase {
    const char *name;
    bool smallDisk; // else a file-size limit of 100 KiB
    const char *systemText;
};
void PrintTo(const WriteFailureCase &c, std::ostream *os) { *os << c.name; }

class WriteFailure : public Transfer, public ::testing::WithParamInterface<WriteFailureCase> {};

TEST_P(WriteFailure, IsRaisedAsAFullDiskAndKeepsTheOldFile)
{
    const WriteFailureCase &c = GetParam();
    std::optional<testsupport::SmallDisk> disk;
    if (c.smallDisk) {
        disk.emplace(m_dir, 256 * 1024);
        if (!disk->Made())
            GTEST_SKIP() << disk->Failure();
    }
    TempDir::WriteFile(Dest(), "old");
    const size_t size = c.smallDisk ? disk->Free() - 100 : 256 * 1024;
    server.AddFile("/files/fix.exe", Body(size));
    HTTP http(&events);
    http.SetOverwrite(true);
    http.SetAutoResume(true);
    http.SetChunkSize(16 * 1024);
    const auto attempt = [&] {
        try {
            http.StartTransfer(Url(), Dest());
            return "no error after " + events.log.back();
        } catch (const com::Error &e) {
            return std::string(e.Number() == kDiskFull ? "(disk full) " : "") + e.Source() + ": " + e.Description();
        }
    };
    // In this process: a child forked beside the server's threads could wait for ever on a lock one
    // of them held at the fork.
    const std::string said = c.smallDisk ? attempt() : testsupport::WithFileSizeLimitInProcess(100 * 1024, attempt);
    EXPECT_EQ(said, "(disk full) qvxTransfer.Transfer.StartTransfer: Cannot write '" + Partial() + "': " +
                        c.systemText);
    EXPECT_EQ(TempDir::ReadFile(Dest()), "old");
    const std::string kept = TempDir::ReadFile(Partial());
    EXPECT_GT(kept.size(), 64u * 1024);
    EXPECT_TRUE(Body(size).starts_with(kept)) << "not the bytes received";
    if (!c.smallDisk) {
        EXPECT_EQ(kept.size(), 100u * 1024);
    }

    if (disk) {
        ASSERT_TRUE(disk->Grow(1024 * 1024));
    }
    events.log.clear();
    http.StartTransfer(Url(), Dest());
    EXPECT_EQ(events.log.front(), "Started " + std::to_string(size) + " resumed");
    EXPECT_EQ(events.log.back(), "Stopped Complete " + std::to_string(size) + "/" + std::to_string(size));
    EXPECT_TRUE(TempDir::ReadFile(Dest()) == Body(size));
    EXPECT_EQ(RangeSent(1), "bytes=" + std::to_string(kept.size() - 4096) + "-");
}

const WriteFailureCase kWriteFailureCases[] = {
    {"FileSizeLimit", false, "File too large"},
    {"FullDisk", true, "No space left on device"},
};
INSTANTIATE_TEST_SUITE_P(Transfer, WriteFailure, ::testing::ValuesIn(kWriteFailureCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Regression: a link planted at the partial path had the file it points to cut and overwritten.
TEST_F(Transfer, PartialPathThatIsALinkIsNotWrittenThrough)
{
    const std::string victim = Dest("victim.txt");
    TempDir::WriteFile(victim, "keep me");
    fs::create_symlink(victim, Partial());
    HTTP http(&events);
    http.SetAutoResume(true);
    EXPECT_THROW(http.StartTransfer(Url(), Dest()), com::Error);
    EXPECT_EQ(TempDir::ReadFile(victim), "keep me");
    EXPECT_FALSE(fs::exists(Dest()));
}

// What another program or the user put at the name of the partial file or of its validator: the
// transfer never waits on it (opening a named pipe waits for a writer), never follows a link there
// and never writes into what is no file of its own (a device swallows the bytes). Each transfer runs
// in a child with a deadline, so that a wait fails its row; the child is forked before any thread
// runs, and starts its own server: one forked beside a server's threads could wait for ever on a
// lock one of them held at the fork.
enum class Beside { Validator, Partial };
struct NotPlainCase {
    Beside place;
    testsupport::NotPlain kind;
    // What the transfer comes to; "%" stands for the path planted at.
    std::string outcome;
};
void PrintTo(const NotPlainCase &c, std::ostream *os)
{
    *os << (c.place == Beside::Validator ? "validator_as_" : "partial_file_as_") << NotPlainName(c.kind);
}

class NotPlainBeside : public ::testing::TestWithParam<NotPlainCase> {
protected:
    std::string Dest() const { return (m_dir / "fix.exe").string(); }
    std::string Partial() const { return (m_dir / "qvx_tmp_fix.exe.tmp").string(); }

    TempDir m_temp{"qvxTransfer"};
    fs::path m_dir = m_temp.Path();
};

constexpr const char *kCannotMake = "this machine cannot make it";

TEST_P(NotPlainBeside, IsNeitherWaitedOnNorWrittenThrough)
{
    using testsupport::NotPlain;
    const NotPlainCase &c = GetParam();
    const std::string at = c.place == Beside::Validator ? Partial() + ".validator" : Partial();
    const auto said = testsupport::InChildWithin([&]() -> std::string {
        TestServer server;
        server.SetValidators(testserver::Validators::ETag);
        server.AddFile("/files/fix.exe", Body(3000));
        const std::string url = server.Url("/files/fix.exe");
        if (const auto failure = LeavePartialOf(url, Dest(), Partial(), Body(2500)))
            return "no partial file: " + *failure;
        // A link leads to what was there: the validator of the file the server has.
        const std::string was = TempDir::ReadFile(at);
        if (c.place == Beside::Partial)
            fs::remove(Partial() + ".validator");
        if (!testsupport::PlantNotPlain(c.kind, at, was))
            return kCannotMake;
        Recorder events;
        HTTP http(&events);
        http.SetAutoResume(true);
        http.StartTransfer(url, Dest());
        std::error_code error;
        return events.log.front() + " .. " + events.log.back() +
               (fs::is_regular_file(Dest(), error) && TempDir::ReadFile(Dest()) == Body(3000) ? ", the file whole" : "");
    });
    if (said == kCannotMake)
        GTEST_SKIP() << "this machine cannot make " << NotPlainName(c.kind);
    std::string outcome = c.outcome;
    if (const size_t mark = outcome.find('%'); mark != std::string::npos)
        outcome.replace(mark, 1, at);
    EXPECT_EQ(said, outcome);
    if (c.kind != NotPlain::Link && c.place == Beside::Partial) {
        EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(at))) << "what was there stays";
        EXPECT_FALSE(fs::exists(fs::symlink_status(Dest())));
    }
}

using testsupport::NotPlain;
const std::string kWhole = "Started 3000 fresh .. Stopped Complete 3000/3000, the file whole";
const std::string kNotPlain = "exception: Cannot open '%': It is not a plain file, but a folder, a named pipe or a device.";
const NotPlainCase kNotPlainCases[] = {
    // Regression: a named pipe at the validator held the transfer for ever.
    {Beside::Validator, NotPlain::Pipe, kWhole},
    {Beside::Validator, NotPlain::Socket, kWhole},
    {Beside::Validator, NotPlain::Device, kWhole},
    // A folder there cannot be replaced by the new validator: the transfer says so.
    {Beside::Validator, NotPlain::Folder, "exception: Cannot write '%': Is a directory"},
    // A link to the validator of the very file is still no validator of the partial file's.
    {Beside::Validator, NotPlain::Link, kWhole},
    // Regression: a device at the partial file took the file's bytes, and was then moved onto the
    // destination.
    {Beside::Partial, NotPlain::Pipe, kNotPlain},
    {Beside::Partial, NotPlain::Socket, kNotPlain},
    {Beside::Partial, NotPlain::Device, kNotPlain},
    {Beside::Partial, NotPlain::Folder, kNotPlain},
    {Beside::Partial, NotPlain::Link, "exception: Cannot open '%': It is a link, and a link is not followed."},
};
INSTANTIATE_TEST_SUITE_P(Transfer, NotPlainBeside, ::testing::ValuesIn(kNotPlainCases),
                         [](const auto &info) {
                             return std::string(info.param.place == Beside::Validator ? "validator_as_"
                                                                                      : "partial_file_as_") +
                                    NotPlainName(info.param.kind);
                         });

TEST_F(Transfer, SecondStartFromAHandlerIsRefused)
{
    HTTP http(&events);
    bool refused = false;
    events.onStarted = [&] {
        try {
            http.StartTransfer(Url(), Dest("second.exe"));
        } catch (const com::Error &) {
            refused = true;
        }
    };
    http.StartTransfer(Url(), Dest());
    EXPECT_TRUE(refused);
    EXPECT_EQ(events.log.back(), "Stopped Complete 3000/3000");
}

} // namespace
} // namespace qvxTransfer
