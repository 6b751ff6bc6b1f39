// DownloadFile on a fake program against the loopback test server: which attempts end before the
// transfer and what each tells the error entry, the user and the server; a paused window that
// resumes through the program's Main and unloads at once when cancelled.
#include "fakehost.h"

#include "ksdownload/downloadsession.h"

#include "session/downloadrequest.h"
#include "session/serversession.h"

#include "kstSOAP/soap.h"
#include "testserver/testserver.h"
#include "testsupport/tempdir.h"
#include "xml/xml.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace ksdownload::test {
namespace {

namespace fs = std::filesystem;

constexpr size_t kFileSize = 64 * 1024;

// A fake program with settings in a temporary folder and a server object for the test server,
// and one download window's logic on it.
struct Attempt {
    Attempt() : content(kFileSize, 'k')
    {
        server.SetValidators(testserver::Validators::ETag);
        server.AddFile("/files/patch-7.exe", content);
        kstConfig::SettingsEnvironment settings;
        settings.registryFolder = temp / "registry";
        settings.programFolder = temp.Path();
        settings.syncToDisk = false;
        host.settings = std::make_unique<kstConfig::Settings>(settings);
        host.session.SetSoap(std::make_unique<kstSOAP::SOAP>());
        host.environment = DefaultEnvironment();
        host.environment.newView = [this](DownloadSession &) {
            auto made = std::make_unique<FakeView>();
            view = made.get();
            if (onView)
                onView(*made);
            return made;
        };
        request.lngSessionID = 42;
        request.lngURLID = 7;
        request.strSource = server.Url("/files/patch-7.exe");
        request.strDestination = temp / "patch-7.exe";
        request.strServerURL = session::LoginServer::Parse(server.Domain());
        request.strServerTitle = "Test Server";
        request.strType = "patch";
        host.destination = request.strDestination;
    }

    void Run()
    {
        session.Load();
        session.DownloadFile(request);
    }

    // The values of one attribute in the requests of that name that reached the service.
    std::vector<std::string> Sent(const std::string &request, const char *attribute) const
    {
        std::vector<std::string> values;
        for (const std::string &text : server.ServiceRequests()) {
            xml::Document document;
            if (document.LoadXml(text) && document.DocumentElement().NodeName() == request)
                values.push_back(document.DocumentElement().GetAttribute(attribute).value_or(""));
        }
        return values;
    }

    testsupport::TempDir temp{"ksdownload-attempt"};
    testserver::TestServer server;
    std::string content;
    FakeHost host;
    DownloadSession session{host};
    session::DownloadRequest request;
    FakeView *view = nullptr;
    std::function<void(FakeView &)> onView;
};

TEST(DownloadFile, AttemptsThatEndBeforeTheTransfer)
{
    const std::string ownSource = "Kestrune Download Tool.frmDownload.DownloadFile";
    struct Case {
        const char *name;
        std::function<void(Attempt &)> arrange;
        const char *report; // the tool's own report to the error entry, or "" for none
        const char *shown;  // the message the user saw, or "" for none
        std::vector<std::string> endStatus;
    };
    const Case cases[] = {
        {"source names no file",
         [](Attempt &a) { a.request.strSource = "patch-7.exe"; },
         "Invalid URL supplied - please try another link", "", {"4"}},
        {"reply is no document",
         [](Attempt &a) { a.server.SetReplyFault(testserver::ReplyFault::NotXml); },
         "Unable to load download XML", "", {}},
        {"server refuses the link",
         [](Attempt &a) { a.request.lngURLID = 8; },
         "", "The requested file is not available", {}},
        {"destination kept",
         [](Attempt &a) {
             testsupport::TempDir::WriteFile(a.request.strDestination, "old");
             a.host.messages.answers = {AnswerNo};
         },
         "", "", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Attempt a;
        c.arrange(a);
        a.Run();

        if (*c.report) {
            ASSERT_FALSE(a.host.reports.empty());
            const FakeHost::Report &own = a.host.reports.back();
            EXPECT_EQ(own.number, ToolError);
            EXPECT_EQ(own.description, c.report);
            EXPECT_EQ(own.source, ownSource);
        } else {
            EXPECT_TRUE(a.host.reports.empty()) << a.host.reports.front().description;
        }
        if (*c.shown) {
            ASSERT_EQ(a.host.messages.shown.size(), 1u);
            EXPECT_EQ(a.host.messages.shown[0].first, c.shown);
        }
        EXPECT_EQ(a.Sent("kst_download_end", "status_id"), c.endStatus);
        EXPECT_EQ(a.Sent("kst_download_end", "bytes"), std::vector<std::string>(c.endStatus.size(), "0"));
        EXPECT_EQ(a.host.session.SessionID(), 0); // the client's session is never kept by the tool
        EXPECT_FALSE(a.session.Loaded());
        EXPECT_TRUE(a.view->closed);
        EXPECT_EQ(a.host.closes, 1);
        for (const auto &served : a.server.Requests())
            EXPECT_NE(served.path, "/files/patch-7.exe");
    }
}

TEST(DownloadFile, PausedWindowResumesThroughMainAndUnloadsAtOnceWhenCancelled)
{
    Attempt a;
    a.onView = [&](FakeView &view) {
        view.onProgress = [&, paused = false](int64_t value) mutable {
            if (!paused && value >= static_cast<int64_t>(kFileSize / 2)) {
                paused = true;
                a.session.butPause_Click();
            }
        };
    };
    a.Run();

    EXPECT_TRUE(a.session.Paused());
    EXPECT_TRUE(a.session.Loaded());
    EXPECT_EQ(a.host.closes, 0);
    EXPECT_EQ(a.Sent("kst_download_end", "status_id"), std::vector<std::string>{"5"});
    EXPECT_EQ(a.view->labels[DownloadView::Label::Source], "Download paused by user!");

    a.session.butPause_Click();
    EXPECT_EQ(a.host.mains, 1);
    EXPECT_EQ(a.view->labels[DownloadView::Label::StatusTitle], "Resuming...");

    a.session.butCancel_Click();
    EXPECT_FALSE(a.session.Loaded());
    EXPECT_TRUE(a.view->closed);
    EXPECT_EQ(a.host.closes, 1);
    EXPECT_EQ(a.Sent("kst_download_end", "status_id").size(), 1u);
    EXPECT_TRUE(fs::exists(a.host.TempFile())); // the partial file stays for a later start
    EXPECT_TRUE(a.host.messages.shown.empty());
}

} // namespace
} // namespace ksdownload::test
