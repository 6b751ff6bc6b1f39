// The download session against the loopback test server: what reaches the server, what lands on
// disk, and what the user is asked, for a whole download, pause and resume, cancel, a dropped
// connection, bad arguments and a scanner path with blanks.
#include "fakes.h"
#include "handover_p.h"

#include "session/arguments.h"
#include "ksdownload/downloadsession.h"
#include "ksdownload/program.h"

#include "com/error.h"
#include "kstConfig/settings.h"
#include "kstSOAP/soap.h"
#include "loop/loop.h"
#include "qvxTransfer/http.h"
#include "shell/launcher.h"
#include "testserver/certificates.h"
#include "testserver/testserver.h"
#include "testsupport/smalldisk.h"
#include "testsupport/tempdir.h"
#include "testsupport/waituntil.h"
#include "xml/xml.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <regex>
#include <thread>

namespace ksdownload::test {
namespace {

namespace fs = std::filesystem;
using testserver::Fault;
using testserver::TestServer;

constexpr size_t kFileSize = 100 * 1024;

std::string RandomBytes(size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    std::mt19937 random(seed);
    for (char &c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

// One request element that reached the service.
struct ServiceCall {
    std::string name;
    std::map<std::string, std::string> attributes;
};

class Tool {
public:
    explicit Tool(const testserver::TestCertificates *tls = nullptr)
        : server(testserver::ServerOptions{0, tls, nullptr}), content(RandomBytes(kFileSize, 11)),
          patches(temp.Folder("Patches")), destination(patches + "/Game/patch-7.exe"),
          partial(patches + "/Game/_patch-7.exe.ksd")
    {
        fs::create_directories(patches + "/Game");
        // The transfer continues only a partial file whose version the server tells.
        server.SetValidators(testserver::Validators::ETag);
        server.AddFile("/files/patch-7.exe", content);
        Settings()->SetPatchPath(patches);
        fields = {"42", "7", server.Url("/files/patch-7.exe"), destination, "Game", server.Domain(), "Test Server",
                  "patch", "0"};
        environment = DefaultEnvironment();
        environment.newSettings = [this] { return Settings(); };
        environment.newSOAP = [] { return std::make_unique<kstSOAP::SOAP>(); };
        environment.waitForEvents = [this] {
            loop::ProcessPending();
            if (onWait)
                return onWait();
            // A test that leaves the window waiting (after an error) must not hang: cancel.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (++waited == 3000)
                program->Window()->butCancel_Click();
        };
        environment.messages = &messages;
        environment.launcher = &launcher;
        environment.newView = [this](DownloadSession &) {
            auto made = std::make_unique<FakeView>();
            view = made.get();
            return made;
        };
    }

    std::unique_ptr<kstConfig::Settings> Settings() const
    {
        kstConfig::SettingsEnvironment settings;
        settings.registryFolder = temp / "registry";
        settings.programFolder = temp.Path();
        settings.syncToDisk = false;
        return std::make_unique<kstConfig::Settings>(settings);
    }

    // Writes the argument file and runs Main on a program made for it.
    Program &Start()
    {
        environment.commandLine = {session::WriteArgumentFile(fields, temp / "args").string()};
        program = std::make_unique<Program>(environment);
        program->Main();
        return *program;
    }

    std::vector<ServiceCall> Calls() const
    {
        std::vector<ServiceCall> calls;
        for (const std::string &text : server.ServiceRequests()) {
            xml::Document document;
            if (!document.LoadXml(text))
                continue;
            ServiceCall call{document.DocumentElement().NodeName(), {}};
            for (const char *name : {"session_id", "url_id", "type", "download_id", "status_id", "bytes"})
                if (const auto value = document.DocumentElement().GetAttribute(name))
                    call.attributes[name] = *value;
            calls.push_back(call);
        }
        return calls;
    }
    // The window cancels the download once a third of the file has arrived.
    void CancelAtAThird()
    {
        environment.newView = [this](DownloadSession &window) {
            auto made = std::make_unique<FakeView>();
            view = made.get();
            made->onProgress = [&window, cancelled = false](int64_t value) mutable {
                if (!cancelled && value >= static_cast<int64_t>(kFileSize / 3)) {
                    cancelled = true;
                    window.butCancel_Click();
                }
            };
            return made;
        };
    }
    // The server answers the file with `fault` once the window says "Saving:" (the fault applies to
    // the service too, which has answered by then).
    void FaultOnceSaving(Fault fault)
    {
        environment.newView = [this, fault](DownloadSession &) {
            auto made = std::make_unique<FakeView>();
            view = made.get();
            made->onLabel = [this, fault](DownloadView::Label label, const std::string &text) {
                if (label == DownloadView::Label::StatusTitle && text == "Saving:")
                    server.SetFault(fault);
            };
            return made;
        };
    }
    // The range each request for the file asked, in order.
    std::vector<std::string> Ranges() const
    {
        std::vector<std::string> ranges;
        for (const auto &request : server.Requests())
            if (request.path == "/files/patch-7.exe")
                ranges.push_back(request.Header("Range").value_or(""));
        return ranges;
    }
    std::vector<ServiceCall> CallsNamed(const std::string &name) const
    {
        std::vector<ServiceCall> named;
        for (const ServiceCall &call : Calls())
            if (call.name == name)
                named.push_back(call);
        return named;
    }

    testsupport::TempDir temp{"ksdownload"};
    TestServer server;
    std::string content;
    std::string patches;
    std::string destination;
    std::string partial;
    std::vector<std::string> fields;
    FakeMessages messages;
    FakeLauncher launcher;
    FakeView *view = nullptr;
    std::function<void()> onWait;
    int waited = 0;
    ToolEnvironment environment;
    std::unique_ptr<Program> program;
};

void ExpectWholeDownload(const Tool &tool)
{
    EXPECT_EQ(testsupport::TempDir::ReadFile(tool.destination), tool.content);
    EXPECT_FALSE(fs::exists(tool.partial));
    const auto starts = tool.CallsNamed("kst_download_start");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].attributes.at("session_id"), "42");
    EXPECT_EQ(starts[0].attributes.at("url_id"), "7");
    EXPECT_EQ(starts[0].attributes.at("type"), "patch");
    // One update at each tenth: the bytes of 10 %, 20 % ... 100 %.
    const auto updates = tool.CallsNamed("kst_download_update");
    ASSERT_EQ(updates.size(), 10u);
    for (size_t i = 0; i < updates.size(); ++i) {
        const double bytes = std::stod(updates[i].attributes.at("bytes"));
        EXPECT_GE(bytes * 100 / kFileSize, 10.0 * (i + 1)) << "update " << i;
        EXPECT_LT(bytes * 100 / kFileSize, 10.0 * (i + 1) + 1) << "update " << i;
    }
    const auto ends = tool.CallsNamed("kst_download_end");
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].attributes.at("status_id"), "2");
    EXPECT_EQ(ends[0].attributes.at("bytes"), std::to_string(kFileSize));
    EXPECT_TRUE(tool.CallsNamed("kst_user_logout").empty());
}

TEST(DownloadSession, WholeFileArrivesAndTheServerHearsEachTenth)
{
    Tool tool;
    Program &program = tool.Start();

    ExpectWholeDownload(tool);
    ASSERT_NE(tool.view, nullptr);
    EXPECT_TRUE(tool.view->closed);
    EXPECT_EQ(tool.view->labels[DownloadView::Label::Source], "Download completed!");
    EXPECT_EQ(tool.view->caption, "100% of patch-7.exe completed");
    EXPECT_FALSE(program.Window()->Loaded());
    EXPECT_FALSE(program.ErrorSeen());
    EXPECT_EQ(program.ExitStatus(), 0);
    EXPECT_TRUE(tool.messages.shown.empty());
    EXPECT_TRUE(tool.launcher.started.empty());
    EXPECT_TRUE(tool.launcher.opened.empty());
}

TEST(DownloadSession, WholeFileArrivesOverHttps)
{
    const auto certificates = testserver::TestCertificates::Generate();
    Tool tool(&certificates);
    // The login server on plain HTTP (a bare host in field 5); the file comes over TLS.
    Tool service;
    tool.fields[5] = service.server.Domain();
    tool.environment.newHTTP = [&] {
        qvxTransfer::Environment environment;
        environment.trustedCaPem = certificates.caPem;
        return std::make_unique<qvxTransfer::HTTP>(nullptr, environment);
    };
    tool.Start();

    EXPECT_EQ(testsupport::TempDir::ReadFile(tool.destination), tool.content);
    const auto ends = service.CallsNamed("kst_download_end");
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].attributes.at("status_id"), "2");
    EXPECT_EQ(service.CallsNamed("kst_download_update").size(), 10u);
}

// A login server handed over as an https address: every report of the download goes to it over
// TLS, since the server (with its own authority) serves nothing else.
TEST(DownloadSession, HttpsLoginServerHearsTheWholeDownload)
{
    const auto certificates = testserver::TestCertificates::Generate();
    Tool tool(&certificates);
    tool.fields[5] = "https://" + tool.server.Domain();
    tool.environment.newSOAP = [&] {
        kstSOAP::Environment environment;
        environment.trustedCaPem = certificates.caPem;
        return std::make_unique<kstSOAP::SOAP>(environment);
    };
    tool.environment.newHTTP = [&] {
        qvxTransfer::Environment environment;
        environment.trustedCaPem = certificates.caPem;
        return std::make_unique<qvxTransfer::HTTP>(nullptr, environment);
    };
    tool.Start();

    ExpectWholeDownload(tool);
    EXPECT_TRUE(tool.messages.shown.empty());
}

TEST(DownloadSession, LoginServerNamedLikeThisComputerIsToldPlainly)
{
    Tool tool;
    tool.environment.computerName = [] { return std::string("kestrune-box"); };
    tool.fields[5] = "Kestrune-Box:8080";
    tool.Start();

    ASSERT_EQ(tool.messages.shown.size(), 1u);
    EXPECT_NE(tool.messages.shown[0].first.find("'Kestrune-Box:8080' is the name of this computer"), std::string::npos)
        << tool.messages.shown[0].first;
    EXPECT_EQ(tool.server.RequestCount(), 0u);
    EXPECT_FALSE(fs::exists(tool.destination));
    EXPECT_TRUE(tool.view->closed);
}

TEST(DownloadSession, PauseEndsWithFiveAndResumeStartsAgainBeforeThePartialEnd)
{
    Tool tool;
    bool paused = false;
    tool.environment.newView = [&](DownloadSession &window) {
        auto made = std::make_unique<FakeView>();
        tool.view = made.get();
        made->onProgress = [&](int64_t value) {
            if (!paused && value >= static_cast<int64_t>(kFileSize / 2)) {
                paused = true;
                window.butPause_Click();
            }
        };
        return made;
    };
    Program &program = tool.Start();

    ASSERT_TRUE(paused);
    ASSERT_TRUE(program.Window()->Loaded()); // the window waits for the user
    EXPECT_TRUE(program.Window()->Paused());
    EXPECT_EQ(tool.view->labels[DownloadView::Label::Source], "Download paused by user!");
    auto ends = tool.CallsNamed("kst_download_end");
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].attributes.at("status_id"), "5");
    ASSERT_TRUE(fs::exists(tool.partial));
    const auto kept = static_cast<int64_t>(fs::file_size(tool.partial));
    ASSERT_GT(kept, 4096);

    program.Window()->butPause_Click(); // resume: Main runs again

    EXPECT_TRUE(tool.messages.shown.empty()); // a resume asks nothing
    EXPECT_EQ(testsupport::TempDir::ReadFile(tool.destination), tool.content);
    EXPECT_EQ(tool.CallsNamed("kst_download_start").size(), 2u);
    ends = tool.CallsNamed("kst_download_end");
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_NE(ends[0].attributes.at("download_id"), ends[1].attributes.at("download_id"));
    EXPECT_EQ(ends[1].attributes.at("status_id"), "2");
    const std::vector<std::string> ranges = tool.Ranges();
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[1], "bytes=" + std::to_string(kept - 4096) + "-");
    EXPECT_TRUE(tool.CallsNamed("kst_user_logout").empty());
    EXPECT_FALSE(program.Window()->Loaded());
}

// Regression: while paused, the time remaining kept the last figure of the transfer, as if it still
// ran. It says the download is paused, beside what is copied.
struct PauseCase {
    const char *name;
    Fault fault;
    const char *time; // the pattern of the time label while paused
};
void PrintTo(const PauseCase &c, std::ostream *os) { *os << c.name; }

class PausedDownload : public ::testing::TestWithParam<PauseCase> {};

TEST_P(PausedDownload, SaysSoWhereTheTimeRemainingWas)
{
    const PauseCase &c = GetParam();
    Tool tool;
    tool.environment.newView = [&](DownloadSession &window) {
        auto made = std::make_unique<FakeView>();
        tool.view = made.get();
        made->onLabel = [&tool, fault = c.fault](DownloadView::Label label, const std::string &text) {
            if (label == DownloadView::Label::StatusTitle && text == "Saving:")
                tool.server.SetFault(fault);
        };
        made->onProgress = [&window, paused = false](int64_t value) mutable {
            if (!paused && value >= static_cast<int64_t>(kFileSize / 2)) {
                paused = true;
                window.butPause_Click();
            }
        };
        return made;
    };
    Program &program = tool.Start();
    tool.server.SetFault(Fault::None);

    ASSERT_TRUE(program.Window()->Paused());
    EXPECT_TRUE(std::regex_match(tool.view->labels[DownloadView::Label::Time], std::regex(c.time)))
        << tool.view->labels[DownloadView::Label::Time];

    program.Window()->butPause_Click();
    EXPECT_EQ(testsupport::TempDir::ReadFile(tool.destination), tool.content);
    EXPECT_EQ(tool.view->labels[DownloadView::Label::Time].rfind("Paused", 0), std::string::npos)
        << "a resumed download shows its time again";
}

INSTANTIATE_TEST_SUITE_P(DownloadSession, PausedDownload,
                         ::testing::Values(PauseCase{"SizeKnown", Fault::None, R"(Paused \([0-9.]+ KB of 100 KB copied\))"},
                                           PauseCase{"SizeUnknown", Fault::NoContentLength,
                                                     R"(Paused \([0-9.]+ KB copied\))"}),
                         [](const auto &info) { return std::string(info.param.name); });

struct CancelCase {
    const char *name;
    int32_t answer;
    bool partialKept;
};

class CancelAnswer : public ::testing::TestWithParam<CancelCase> {};

TEST_P(CancelAnswer, ResumeLaterDecidesThePartialFile)
{
    Tool tool;
    tool.messages.answers = {GetParam().answer};
    tool.CancelAtAThird();
    Program &program = tool.Start();

    EXPECT_TRUE(tool.messages.Asked("Do you want to resume this download at a later date?"));
    EXPECT_EQ(fs::exists(tool.partial), GetParam().partialKept);
    // What the transfer keeps beside it goes with it.
    EXPECT_EQ(fs::exists(tool.partial + ".validator"), GetParam().partialKept);
    EXPECT_FALSE(fs::exists(tool.destination));
    const auto ends = tool.CallsNamed("kst_download_end");
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].attributes.at("status_id"), "3");
    EXPECT_EQ(tool.view->labels[DownloadView::Label::Source], "Download cancelled by user!");
    EXPECT_FALSE(program.Window()->Loaded());
}

INSTANTIATE_TEST_SUITE_P(DownloadSession, CancelAnswer,
                         ::testing::Values(CancelCase{"No", 7, false}, CancelCase{"Yes", 6, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// A question closed without Yes or No answers neither: never the answer to the question before it
// (a No kept from "resume?" would otherwise delete the partial file of a later question).
TEST(DownloadSession, AQuestionClosedWithoutAnAnswerIsNoEarlierAnswer)
{
    Tool tool;
    tool.messages.answers = {7, 0};
    Program program(tool.environment);
    EXPECT_EQ(program.MessageBox("Do you want to try and resume the download?", MessageYesNo, ProjectTitle), AnswerNo);
    const int32_t closed = program.MessageBox("Do you want to resume this download at a later date?", MessageYesNo,
                                              ProjectTitle);
    EXPECT_NE(closed, AnswerNo);
    EXPECT_NE(closed, AnswerYes);
}

TEST(DownloadSession, KeptPartialFileIsOfferedAtTheNextStart)
{
    Tool tool;
    tool.fields[2] = tool.server.Url("/files/patch-7.exe");
    fs::create_directories(fs::path(tool.partial).parent_path());
    testsupport::TempDir::WriteFile(tool.partial, tool.content.substr(0, 30000));
    tool.messages.answers = {6};
    tool.Start();

    EXPECT_TRUE(tool.messages.Asked("A partially downloaded copy of this file already exists\r\n\r\n"
                                    "Do you want to try and resume the download?"));
    EXPECT_EQ(testsupport::TempDir::ReadFile(tool.destination), tool.content);
    // Without the version it holds, the partial file cannot be continued: fetched again from 0.
    EXPECT_EQ(tool.Ranges(), std::vector<std::string>{"bytes=0-"});
}

struct ResumeCase {
    const char *name;
    int32_t answer;
    bool continued;
};

class ResumeAnswer : public ::testing::TestWithParam<ResumeCase> {};

// A partial file kept by "resume later", whose version the server tells, so the transfer could
// continue it: Yes to "try and resume" continues it; No deletes it and starts afresh from byte 0.
TEST_P(ResumeAnswer, DecidesWhetherAKeptPartialFileIsContinued)
{
    Tool tool;
    const auto plainView = tool.environment.newView;
    tool.messages.answers = {AnswerYes};
    tool.CancelAtAThird();
    tool.Start();
    ASSERT_TRUE(fs::exists(tool.partial));
    const auto kept = static_cast<int64_t>(fs::file_size(tool.partial));
    ASSERT_GT(kept, 4096);

    tool.environment.newView = plainView;
    tool.messages.shown.clear();
    tool.messages.answers = {GetParam().answer};
    tool.Start();

    EXPECT_TRUE(tool.messages.Asked("A partially downloaded copy of this file already exists\r\n\r\n"
                                    "Do you want to try and resume the download?"));
    EXPECT_EQ(testsupport::TempDir::ReadFile(tool.destination), tool.content);
    EXPECT_FALSE(fs::exists(tool.partial));
    const std::vector<std::string> ranges = tool.Ranges();
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[1], GetParam().continued ? "bytes=" + std::to_string(kept - 4096) + "-" : "bytes=0-");
}

INSTANTIATE_TEST_SUITE_P(DownloadSession, ResumeAnswer,
                         ::testing::Values(ResumeCase{"Yes", AnswerYes, true}, ResumeCase{"No", AnswerNo, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(DownloadSession, DroppedConnectionKeepsThePartialFileAndSendsNoEnd)
{
    Tool tool;
    tool.messages.answers = {6};
    tool.FaultOnceSaving(Fault::DropHalfway);
    tool.Start();

    EXPECT_EQ(tool.view->labels[DownloadView::Label::Source], "Download interrupted!");
    EXPECT_TRUE(tool.messages.Asked("Do you want to resume this download at a later date?"));
    EXPECT_TRUE(fs::exists(tool.partial));
    EXPECT_FALSE(fs::exists(tool.destination));
    EXPECT_EQ(tool.CallsNamed("kst_download_start").size(), 1u);
    EXPECT_TRUE(tool.CallsNamed("kst_download_end").empty());
}

// Regression: a body without a length (chunked) showed "… of 0 Bytes copied" while it came: the
// transfer does not know its size until it ends.
TEST(DownloadSession, ABodyWithoutALengthShowsWhatIsCopied)
{
    Tool tool;
    tool.FaultOnceSaving(Fault::NoContentLength);
    tool.Start();
    tool.server.SetFault(Fault::None);

    EXPECT_EQ(testsupport::TempDir::ReadFile(tool.destination), tool.content);
    const std::vector<std::string> &history = tool.view->history;
    EXPECT_TRUE(std::none_of(history.begin(), history.end(),
                             [](const std::string &text) { return text.find(" of 0 Bytes") != std::string::npos; }));
    EXPECT_NE(std::find(history.begin(), history.end(), "50 KB copied"), history.end());
}

// A download onto a small disk of its own. A body that would not fit, by its length or (chunked) by
// the range it names, is refused before anything is written; one that fits the free space but not
// beside its validator's page fails on the full disk (ENOSPC). Either is shown with its reason, as
// the transfer's other failures are, and the download ends interrupted at once, without waiting on
// "Saving:": its partial file stays for a later resume, or goes when the user says No, which frees
// the disk.
struct FullDiskCase {
    const char *name;
    bool fitsTheCheck; // else 1 MiB
    Fault fault;
    int32_t resumeLater; // the answer to "resume later?"; 0: not asked
    const char *shown;
};
void PrintTo(const FullDiskCase &c, std::ostream *os) { *os << c.name; }

class FullDisk : public ::testing::TestWithParam<FullDiskCase> {};

TEST_P(FullDisk, IsShownAndEndsTheDownloadInterrupted)
{
    const FullDiskCase &c = GetParam();
    Tool tool;
    testsupport::SmallDisk disk(fs::path(tool.destination).parent_path(), 256 * 1024);
    if (!disk.Made())
        GTEST_SKIP() << disk.Failure();
    const uint64_t free = disk.Free();
    tool.content = RandomBytes(c.fitsTheCheck ? free - 100 : 1024 * 1024, 5);
    tool.server.AddFile("/files/patch-7.exe", tool.content);
    tool.FaultOnceSaving(c.fault);
    if (c.resumeLater != 0)
        tool.messages.answers = {c.resumeLater};
    Program &program = tool.Start();
    tool.server.SetFault(Fault::None);

    ASSERT_FALSE(tool.messages.shown.empty());
    const std::string reason = c.fitsTheCheck ? tool.partial + "': No space left on device" : "";
    EXPECT_EQ(tool.messages.shown.front(), std::make_pair(c.shown + reason, false));
    EXPECT_EQ(tool.messages.Asked("Do you want to resume this download at a later date?"), c.resumeLater != 0);
    EXPECT_EQ(tool.view->labels[DownloadView::Label::Source], "Download interrupted!");
    EXPECT_EQ(tool.waited, 0) << "the window waited on \"Saving:\"";
    EXPECT_FALSE(program.Window()->Loaded());
    EXPECT_TRUE(tool.CallsNamed("kst_download_end").empty());
    EXPECT_FALSE(fs::exists(tool.destination));
    const bool kept = c.resumeLater == AnswerYes;
    ASSERT_EQ(fs::exists(tool.partial), kept);
    if (kept) {
        const std::string partial = testsupport::TempDir::ReadFile(tool.partial);
        EXPECT_GT(partial.size(), 4096u);
        EXPECT_TRUE(tool.content.starts_with(partial)) << "not the bytes received";
    } else {
        EXPECT_FALSE(fs::exists(tool.partial + ".validator"));
        EXPECT_EQ(disk.Free(), free) << "the disk is left full";
    }
}

INSTANTIATE_TEST_SUITE_P(
    DownloadSession, FullDisk,
    ::testing::Values(
        FullDiskCase{"LengthLargerThanTheDisk", false, Fault::None, 0,
                     "There is not enough free space on disk for this file"},
        // Regression: without a length the body was written until the disk was full.
        FullDiskCase{"ChunkedRangeLargerThanTheDisk", false, Fault::NoContentLength, 0,
                     "There is not enough free space on disk for this file"},
        // Regression: the write's failure went to the error entry unshown, and the window waited on
        // "Saving:" until the user cancelled.
        FullDiskCase{"FillsTheDiskResumeLater", true, Fault::None, AnswerYes, "The disk is full: Cannot write '"},
        FullDiskCase{"FillsTheDiskLetItGo", true, Fault::None, AnswerNo, "The disk is full: Cannot write '"}),
    [](const auto &info) { return std::string(info.param.name); });

// A wrong field count is refused before any request, whichever way it is wrong.
TEST(DownloadSession, WrongFieldCountShowsTheMessageAndAsksNothingOfTheServer)
{
    for (const size_t count : {8u, 10u}) {
        SCOPED_TRACE(count);
        Tool tool;
        tool.environment.commandLine = {tool.temp.Write("args", std::string(count - 1, '|'))};
        ::chmod(tool.environment.commandLine[0].c_str(), 0600);
        Program program(tool.environment);
        program.Main();

        ASSERT_EQ(tool.messages.shown.size(), 1u);
        EXPECT_EQ(tool.messages.shown[0].first, "Kestrune Download Tool\r\n\r\n\r\nInvalid parameters supplied");
        EXPECT_FALSE(tool.messages.shown[0].second);
        EXPECT_EQ(tool.server.RequestCount(), 0u);
        EXPECT_EQ(program.Window(), nullptr);
        // Regression: the tool ended with status 0 though it downloaded nothing.
        EXPECT_EQ(program.ExitStatus(), 1);
    }
}

// Regression: settings that could not be made (a settings folder that takes no lock) were said, and
// the tool ended with status 0.
TEST(DownloadSession, SettingsThatCannotBeMadeEndTheToolAsAFailure)
{
    Tool tool;
    tool.environment.newSettings = []() -> std::unique_ptr<kstConfig::Settings> {
        throw com::Error(com::ObjectError(1), "kstConfig.Settings", "Cannot open the lock file");
    };
    Program &program = tool.Start();

    EXPECT_TRUE(program.ErrorSeen());
    EXPECT_EQ(tool.server.RequestCount(), 0u);
    EXPECT_EQ(program.Window(), nullptr);
    EXPECT_EQ(program.ExitStatus(), 1);
}

TEST(DownloadSession, ArgumentsOthersCouldReadOrEscapingDestinationsAreRefused)
{
    struct Case {
        const char *name;
        std::function<void(Tool &)> spoil;
        const char *says;
    };
    const Case cases[] = {
        {"group-readable file",
         [](Tool &tool) {
             tool.environment.commandLine = {session::WriteArgumentFile(tool.fields, tool.temp / "args").string()};
             ::chmod(tool.environment.commandLine[0].c_str(), 0640);
         },
         "may be read by other users"},
        {"no argument", [](Tool &tool) { tool.environment.commandLine.clear(); }, "Invalid parameters supplied"},
        {"patch outside the patch folder",
         [](Tool &tool) { tool.fields[3] = tool.temp / "elsewhere/patch-7.exe"; },
         "lies outside the patch folder"},
        {"dot-dot step", [](Tool &tool) { tool.fields[3] = tool.patches + "/../patch-7.exe"; }, "leaves its folder"},
        {"no file name", [](Tool &tool) { tool.fields[3] = tool.patches + "/Game/"; }, "does not name a file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Tool tool;
        tool.environment.commandLine = {session::WriteArgumentFile(tool.fields, tool.temp / "args").string()};
        c.spoil(tool);
        if (tool.fields[3] != tool.destination)
            tool.environment.commandLine = {session::WriteArgumentFile(tool.fields, tool.temp / "args").string()};
        Program program(tool.environment);
        program.Main();

        ASSERT_EQ(tool.messages.shown.size(), 1u);
        EXPECT_NE(tool.messages.shown[0].first.find(c.says), std::string::npos) << tool.messages.shown[0].first;
        EXPECT_EQ(tool.server.RequestCount(), 0u);
        EXPECT_EQ(program.ExitStatus(), 1);
    }
}

TEST(DownloadSession, ExistingDestinationKeptWhenTheUserSaysNo)
{
    Tool tool;
    testsupport::TempDir::WriteFile(tool.destination, "old");
    tool.messages.answers = {7};
    tool.Start();

    EXPECT_TRUE(tool.messages.Asked(tool.destination + " already exists\r\n\r\nDo you want to overwrite this file?"));
    EXPECT_EQ(testsupport::TempDir::ReadFile(tool.destination), "old");
    EXPECT_EQ(tool.server.RequestCount(), 0u);
    EXPECT_TRUE(tool.view->closed);
}

TEST(DownloadSession, RefusedDownloadShowsTheServersMessage)
{
    Tool tool;
    tool.fields[1] = "8"; // a link the server does not know
    tool.Start();

    ASSERT_EQ(tool.messages.shown.size(), 1u);
    EXPECT_EQ(tool.messages.shown[0].first, "The requested file is not available");
    EXPECT_FALSE(fs::exists(tool.destination));
    EXPECT_EQ(tool.server.Requests().size(), 2u); // the description and the one call
}

TEST(DownloadSession, OnlyFieldEightOneOpensTheFinishedFile)
{
    for (const auto &[flag, opens] : {std::pair{"1", true}, {"01", false}, {"true", false}, {"", false}}) {
        SCOPED_TRACE(flag);
        Tool tool;
        tool.fields[8] = flag;
        tool.Start();
        EXPECT_EQ(tool.launcher.opened, opens ? std::vector<std::string>{tool.destination} : std::vector<std::string>{});
    }
}

// The scanner gets the file as one argument, so blanks and "$(...)" in either path change nothing.
TEST(DownloadSession, ScannerPathWithBlanksGetsTheFileAsOneArgument)
{
    Tool tool;
    const std::string out = tool.temp / "scanned";
    const std::string scanner = tool.temp.Write("my scanner/scan $(touch pwned).sh",
                                                "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"" + out + ".tmp\"\n"
                                                "mv \"" + out + ".tmp\" \"" + out + "\"\n");
    ::chmod(scanner.c_str(), 0700);
    tool.fields[3] = tool.patches + "/My Game $(touch pwned)/patch-7.exe";
    fs::create_directories(fs::path(tool.fields[3]).parent_path());
    auto settings = tool.Settings();
    settings->SetPluginsUseAVTool(true);
    settings->SetPluginsAVToolPath(scanner);
    shell::SystemLauncher launcher;
    tool.environment.launcher = &launcher;
    tool.Start();

    EXPECT_TRUE(testsupport::WaitUntil([&] { return fs::exists(out); }));
    EXPECT_EQ(testsupport::TempDir::ReadFile(out), "1\n" + tool.fields[3] + "\n");
    EXPECT_FALSE(fs::exists(tool.temp / "pwned"));
    EXPECT_FALSE(fs::exists("pwned"));
}

// The tool opens only the file it wrote: the desktop's handler never sees a web address, a folder
// or a relative path, whatever field 3 holds.
TEST(Handover, OpensOnlyAnExistingLocalFile)
{
    testsupport::TempDir temp{"ksdownload-open"};
    const std::string folder = temp / "folder";
    fs::create_directories(folder);
    FakeLauncher launcher;
    for (const std::string &target : {std::string("http://example.test/patch.exe"), std::string("patch.exe"),
                                      temp / "missing.exe", folder, std::string()}) {
        SCOPED_TRACE(target);
        EXPECT_TRUE(OpenWrittenFile(launcher, target).has_value());
    }
    EXPECT_TRUE(StartScanner(launcher, "", "file").has_value());
    EXPECT_TRUE(launcher.opened.empty());
    EXPECT_TRUE(launcher.started.empty());

    const std::string file = temp.Write("patch.exe", "MZ");
    EXPECT_EQ(OpenWrittenFile(launcher, file), std::nullopt);
    EXPECT_EQ(launcher.opened, std::vector<std::string>{file});
}

// An error half-way (the server fails the progress reports), then pause and resume: the session
// is the client's, so no release of the server object may log it out.
TEST(DownloadSession, PauseAndResumeAfterAnErrorNeverLogOut)
{
    Tool tool;
    bool paused = false;
    tool.environment.newView = [&](DownloadSession &window) {
        auto made = std::make_unique<FakeView>();
        tool.view = made.get();
        made->onProgress = [&](int64_t value) {
            if (value >= static_cast<int64_t>(kFileSize / 5))
                tool.server.SetReplyFault(testserver::ReplyFault::Event);
            if (!paused && value >= static_cast<int64_t>(kFileSize / 2)) {
                paused = true;
                window.butPause_Click();
            }
        };
        return made;
    };
    Program &program = tool.Start();
    ASSERT_TRUE(paused);
    EXPECT_TRUE(program.ErrorSeen());

    tool.server.SetReplyFault(testserver::ReplyFault::None);
    program.Window()->butPause_Click();
    program.CloseApp();

    EXPECT_EQ(testsupport::TempDir::ReadFile(tool.destination), tool.content);
    EXPECT_EQ(tool.CallsNamed("kst_download_start").size(), 2u);
    EXPECT_TRUE(tool.CallsNamed("kst_user_logout").empty());
}

TEST(DownloadSession, CancelAfterATransferErrorUnloadsAtOnce)
{
    Tool tool;
    tool.FaultOnceSaving(Fault::NotFound);
    int waits = 0;
    tool.onWait = [&] {
        if (++waits == 3)
            tool.program->Window()->butCancel_Click();
    };
    tool.Start();

    EXPECT_EQ(waits, 3);
    EXPECT_TRUE(tool.program->ErrorSeen());
    EXPECT_FALSE(tool.program->Window()->Loaded());
    EXPECT_TRUE(tool.CallsNamed("kst_download_end").empty());
    EXPECT_TRUE(tool.view->closed);
}

} // namespace
} // namespace ksdownload::test
