#include "services/testsupport/sessionfixture.h"

#include "kit/shared.h"
#include "kstData/store.h"
#include "registry/registry.h"
#include "services/applicationdata.h"
#include "services/baslinks.h"
#include "services/startup.h"

#include "services/testsupport/readonlysettings.h"
#include "testserver/testserver.h"
#include "testsupport/encoded.h"
#include "testsupport/privatemounts.h"
#include "testsupport/scopedenv.h"
#include "testsupport/tracedcalls.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>

#include <filesystem>
#include <fstream>

namespace Kestrune::test {
namespace {

class FakeShell final : public ProgramShell {
public:
    bool AnotherCopyRunning() override { return another; }
    void BringRunningCopyForward() override { steps.push_back("forward"); }
    void ShowMessage(const std::string &text, const std::string &title) override
    {
        steps.push_back("message " + title + ": " + text);
    }
    void ShowSplashIn() override { steps.push_back("splash in"); }
    void ConnectSplashIn(const std::string &caption) override { steps.push_back("connect " + caption); }
    void UnloadSplashIn() override { steps.push_back("unload splash in"); }
    MainWindow *LoadMain() override
    {
        steps.push_back("load main");
        return &main;
    }
    void ShowSplashOut() override { steps.push_back("splash out"); }
    void UnloadSplashOut() override { steps.push_back("unload splash out"); }
    void ProcessPending() override {}
    void UnloadAllWindows() override { steps.push_back("unload all"); }
    void EndProcess() override { steps.push_back("end"); }

    bool another = false;
    FakeMainWindow main;
    std::vector<std::string> steps;
};

struct StartFixture : ClientFixture {
    StartFixture() : shared(tmp.Folder("share"))
    {
        std::ofstream(shared + "/MyGames.xslt") << "<shipped/>";
        std::ofstream(shared + "/.shipped-files") << "MyGames.xslt\n";
    }
    Started Start(const std::string &commandLine)
    {
        TestFactory factory(tmp.Path());
        return Main(*client, factory, shell, commandLine, shared);
    }
    std::string shared;
    FakeShell shell;
};

TEST(Main, SecondCopyIsRefusedAndTheFirstBroughtForward)
{
    StartFixture f;
    f.shell.another = true;
    EXPECT_EQ(f.Start(""), Started::AnotherCopy);
    EXPECT_EQ(f.shell.steps, (std::vector<std::string>{
                                 "message " + kit::ProgramName() + ": There is already a copy of " + kit::ProgramName() +
                                     " running on this PC",
                                 "forward"}));
    EXPECT_FALSE(f.client->HasSettings()) << "nothing is created";
}

TEST(Main, StartsWithTheCommandLinesServerAndShowsTheMainWindow)
{
    StartFixture f;
    ASSERT_EQ(f.Start("https://login.example:8443/"), Started::Running);
    EXPECT_EQ(f.client->Session().Server().host, "login.example:8443");
    EXPECT_EQ(f.client->Session().Server().scheme, "https");
    EXPECT_FALSE(f.client->Session().ServerSaved());
    EXPECT_EQ(f.client->Settings().ConnectionLoginServer(), kstConfig::DefaultLoginServer) << "saved only by a login";
    EXPECT_EQ(f.client->Settings().DataPath(), f.client->Program().ProgramFolder() + "/Data");
    EXPECT_TRUE(std::filesystem::exists(f.client->Program().ProgramFolder() + "/Data/MyGames.xslt"))
        << "shipped files copied in";
    EXPECT_EQ(f.client->Data().GameDataStore().XSLTFile(), f.client->Program().ProgramFolder() + "/Data/MyGames.xslt");
    EXPECT_EQ(f.shell.steps, (std::vector<std::string>{"splash in", "connect Connecting to database...", "load main",
                                                       "unload splash in"}));
    EXPECT_EQ(f.shell.main.shown, 1);
    EXPECT_EQ(f.client->Program().MainHandle(), 99);
    EXPECT_TRUE(f.desktop.messageBoxes.empty());
}

TEST(Main, BrokenGameDataIsReportedOnceAndTheWindowStillOpens)
{
    StartFixture f;
    std::filesystem::create_directories(f.client->Program().ProgramFolder() + "/Data");
    std::ofstream(f.client->Program().ProgramFolder() + "/Data/gamedata.xml") << "<kst_gamedata><broken";
    ASSERT_EQ(f.Start(""), Started::Running);
    EXPECT_TRUE(f.client->Session().ServerSaved());
    EXPECT_EQ(f.desktop.messageBoxes,
              std::vector<std::string>{"Kestrune Client: Unable to load installed games list\r\n\r\nPlease run 'Search' again"});
    EXPECT_EQ(f.shell.main.shown, 1);
}

// Application data stored as it came by an earlier version (with a byte-order mark, in UTF-16, with a
// text past the XML library's bound): the start reads it as every later reader of the document does,
// or, when no reader can, not at all (the start does not look at the outcome: a search then asks for
// new data), and the window opens. Regression: the start's check took the mark and the long text,
// and the first read of the document threw.
TEST(Main, StoredApplicationDataIsReadByTheStartAsByEveryLaterReader)
{
    const std::string sample = testserver::TestServer::SampleApplicationData();
    const struct {
        const char *name;
        std::string text;
        size_t applications;
    } cases[] = {
        {"a UTF-8 byte-order mark", std::string(testsupport::kUtf8Mark) + sample, 4},
        {"UTF-16", testsupport::Utf16Le(sample), 4},
        {"a text past the bound", "<kst_applicationdata created=\"2026-03-01 10:00:00\"><a a_id=\"1\">" +
                                      std::string(10'000'001, 't') + "</a></kst_applicationdata>",
         0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        StartFixture f;
        const std::string data = f.client->Program().ProgramFolder() + "/Data";
        std::filesystem::create_directories(data);
        kstData::Store stored; // packed as the start's store reads it
        stored.SetXMLRoot("kst_applicationdata");
        stored.SetEncrypt(true);
        stored.SetCompress(true);
        stored.SetDataFile(data + "/appdata.ks");
        ASSERT_TRUE(stored.ReplaceData(c.text));
        ASSERT_EQ(f.Start(""), Started::Running);
        EXPECT_EQ(f.shell.main.shown, 1);
        const xml::Document &applications = f.client->Data().AppDataDOM();
        EXPECT_EQ(CountApplications(applications), c.applications);
        size_t inTree = 0;
        EXPECT_NO_THROW(inTree = applications.SelectNodes("//a").size());
        EXPECT_EQ(inTree, c.applications);
        EXPECT_TRUE(f.desktop.messageBoxes.empty());
    }
}

// A start: its outcome, whether the main window was shown, and what the user was shown (message
// boxes, then the error window's questions), a line each.
void Start(StartFixture &f, std::ostream &out)
{
    const Started started = f.Start("");
    out << (started == Started::Running ? "running" : started == Started::Failed ? "failed" : "another copy")
        << (f.shell.main.shown > 0 ? ", shown" : "") << "\n";
    ReadOnlySettings::Shown(out, {f.desktop.messageBoxes, f.desktop.asked});
}

// The settings kept as links into a folder that cannot be written (a read-only store of dotfiles),
// without the data key: the stored application data cannot be read, and no key can be stored. The
// start goes on to its main window and says so once, naming the folder; nothing asks to retry.
// Regression: two error windows (the data file's set-up, then its read) at every start.
TEST(Main, ADataKeyThatCannotBeStoredIsSaidOnceAndTheWindowOpens)
{
    StartFixture f;
    // The settings and the data key in one folder, as the program keeps them.
    testsupport::ScopedEnv home("KESTRUNE_HOME", f.tmp / "registry");
    ASSERT_EQ(f.Start(""), Started::Running);
    ASSERT_TRUE(registry::Store(f.tmp / "registry")
                    .Delete(registry::Hive::LocalMachine, "SOFTWARE\\Brindlecote\\Kestrune\\Codec", "Key"));
    const ReadOnlySettings settings(f.tmp);

    // The next start: a new client over the same folders.
    const std::string data = f.client->Program().ProgramFolder() + "/Data";
    f.client = std::make_unique<Client>(f.desktop, f.dialogs, f.client->Program().ProgramFolder());
    f.shell = {};
    const auto said = settings.Run([&](std::ostream &out) { Start(f, out); });
    if (!said)
        GTEST_SKIP() << "no folder can be mounted read-only here";
    EXPECT_EQ(*said, "running, shown\n" +
                         settings.Message("The data file " + data + "/appdata.ks cannot be read: There is no "
                                          "encryption key in HKEY_LOCAL_MACHINE\\SOFTWARE\\Brindlecote\\Kestrune\\Codec "
                                          "Key, and none can be stored: ") +
                         "\n");
}

// The settings' folder itself cannot be written, so no lock can be made beside a hive and no setting
// read: the start ends, its message naming the folder, and says it failed. Regression: the message
// named only the object, and the program ended as if it had run.
TEST(Main, ASettingsFolderThatTakesNoLockEndsTheStartNamingTheFolder)
{
    StartFixture f;
    const std::string registryFolder = f.tmp.Folder("registry");
    const std::string said = f.tmp / "said.txt";
    const auto code = testsupport::InPrivateMounts({.readOnly = {registryFolder}}, [&] {
        std::ofstream out(said);
        Start(f, out);
        return 0;
    });
    if (code == testsupport::kNoPrivateMounts)
        GTEST_SKIP() << "no folder can be mounted read-only here";
    ASSERT_EQ(code, 0);
    EXPECT_EQ(testsupport::TempDir::ReadFile(said),
              "failed\n"
              "Kestrune Client: Unable to create an instance of kstConfig.Settings\r\n\r\n"
              "Cannot open the lock file " + registryFolder + "/HKEY_CURRENT_USER.lock: Read-only file system\n");
}

// New application data taken in place of the old, the process killed before the new data's rename
// or before its download was removed: the download lies beside the data file (the old data, or the
// new already). The next start takes it away and reads the data file as the kill left it, whole.
TEST(Main, ADownloadAKillLeftBesideTheDataGoesAtTheNextStart)
{
    if (!testsupport::CanTraceCalls())
        GTEST_SKIP() << "the calls of a child cannot be watched here";
    const auto isRename = [](const testsupport::DiskCall &call) {
        return call.number == SYS_rename || call.number == SYS_renameat || call.number == SYS_renameat2;
    };
    const auto isRemoval = [](const testsupport::DiskCall &call) {
        return call.number == SYS_unlink || call.number == SYS_unlinkat;
    };
    const std::string fresh = testserver::TestServer::SampleApplicationData();
    const struct {
        const char *name;
        std::function<bool(const testsupport::DiskCall &call, const std::string &downloaded)> killAt;
        size_t applications; // in the data file the next start reads
    } cases[] = {
        {"before the new data's rename", [&](const auto &call, const auto &) { return isRename(call); }, 0},
        {"before the download's removal",
         [&](const auto &call, const auto &downloaded) { return isRemoval(call) && call.path == downloaded; }, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        StartFixture f;
        ASSERT_EQ(f.Start(""), Started::Running);
        const std::string downloaded = f.client->Data().DownloadedApplicationData();
        ASSERT_EQ(downloaded, f.client->Program().ProgramFolder() + "/Data/appdata.ks.new");
        testsupport::TempDir::WriteFile(downloaded, fresh); // as it came, neither packed nor encrypted
        const testsupport::TracedRun run = testsupport::TraceCalls(
            [&] {
                try {
                    f.client->Data().TakeApplicationData(downloaded, false, false);
                } catch (const com::Error &) {
                    return 1;
                }
                return 0;
            },
            [&](const testsupport::DiskCall &call) {
                return testsupport::Decision{c.killAt(call, downloaded) ? testsupport::Decision::Kill
                                                                        : testsupport::Decision::Go};
            });
        ASSERT_TRUE(run.killed) << run.problem << " exit " << run.exitCode;
        ASSERT_EQ(testsupport::TempDir::ReadFile(downloaded), fresh) << "the kill left the download";

        // The next start: a new client over the same folders.
        const std::string programFolder = f.client->Program().ProgramFolder();
        f.client = std::make_unique<Client>(f.desktop, f.dialogs, programFolder);
        ASSERT_EQ(f.Start(""), Started::Running);
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(downloaded)));
        EXPECT_EQ(CountApplications(f.client->Data().AppDataDOM()), c.applications);
        EXPECT_TRUE(f.desktop.messageBoxes.empty());
    }
}

// An HTTPS login server, the test server with its own authority and nothing on plain HTTP: the
// first run logs in and saves the server with its scheme; the next start reads it back, logs in over
// HTTPS again and hands the download tool the https server with a download.
TEST(Main, HttpsLoginServerServesTheNextRunAndItsDownloads)
{
    SessionFixture f(true);
    ASSERT_TRUE(f.made);
    f.client->Session().SetServer(f.client->Session().Server(), false); // given on the command line
    UserLogin(*f.client, "ann", "secret");
    ASSERT_GT(f.client->Session().Soap().SessionID(), 0) << ::testing::PrintToString(f.dialogs.errors);
    const std::string saved = "https://" + f.server->Domain();
    EXPECT_EQ(f.client->Settings().ConnectionLoginServer(), saved);
    ASSERT_TRUE(UserLogout(*f.client));

    // The next run: a new client over the same settings, started without a server.
    const std::string programFolder = f.client->Program().ProgramFolder();
    const std::string installFolder = f.client->Program().InstallFolder();
    f.client = std::make_unique<Client>(f.desktop, f.dialogs, programFolder);
    f.client->Program().SetInstallFolder(installFolder);
    SessionFactory factory(f.tmp.Path(), f.certificates.caPem);
    FakeShell shell;
    ASSERT_EQ(Main(*f.client, factory, shell, "", f.tmp.Folder("share")), Started::Running);
    EXPECT_EQ(f.client->Session().Server().scheme, "https");
    EXPECT_EQ(f.client->Session().Server().host, f.server->Domain());

    UserLogin(*f.client, "ann", "secret");
    ASSERT_GT(f.client->Session().Soap().SessionID(), 0) << ::testing::PrintToString(f.dialogs.errors);
    EXPECT_EQ(f.client->Settings().ConnectionLoginServer(), saved);
    f.client->Data().UserDataDOM().LoadXml("<kst_gamedata><a a_id=\"2\" a_name=\"Siege\">"
                                      "<u u_id=\"21\" u_filename=\"fix.exe\"><l l_id=\"7\" l_server=\"M\"/></u>"
                                      "</a></kst_gamedata>");
    ASSERT_TRUE(DownloadFile(*f.client, 7, "1", 5));
    const std::vector<std::string> fields = f.LastToolFields();
    ASSERT_EQ(fields.size(), 9u);
    EXPECT_EQ(fields[5], saved) << "the tool reports the download over HTTPS too";
    EXPECT_TRUE(fields[2].starts_with("https://")) << fields[2];
    UserLogout(*f.client);
}

TEST(CloseApp, WithAndWithoutASession)
{
    struct Case {
        const char *name;
        int32_t session;
        bool refuse;
        bool end;
        std::vector<std::string> steps;
        std::vector<std::string> errors;
        bool released;
    };
    const Case cases[] = {
        {"NoSession", 0, false, false, {"unload all"}, {}, true},
        {"LoggedOut", 1, false, false, {"splash out", "unload splash out", "unload all"}, {}, true},
        {"Refused", 1, true, false, {"splash out", "unload splash out", "unload all"},
         {"Error: There was a problem logging out from "}, true},
        {"End", 1, false, true, {"unload all", "end"}, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SessionFixture f;
        ASSERT_TRUE(f.made);
        SetLoginServer(*f.client, "ann");
        FakeShell shell;
        if (c.session) {
            UserLogin(*f.client, "ann", "secret");
            ASSERT_GT(f.client->Session().Soap().SessionID(), 0);
        }
        f.dialogs.errors.clear();
        if (c.refuse)
            f.server->SetReplyFault(testserver::ReplyFault::EmptyEnvelope);
        CloseApp(*f.client, shell, c.end);
        EXPECT_EQ(shell.steps, c.steps);
        std::vector<std::string> errors = c.errors;
        if (!errors.empty())
            errors[0] += f.client->Session().Server().host;
        EXPECT_EQ(f.dialogs.errors, errors);
        EXPECT_EQ(!f.client->Session().HasSoap(), c.released);
        EXPECT_EQ(!f.client->Data().Has(DataObject::AppDataStore), c.released);
        EXPECT_TRUE(f.client->HasSettings()) << "the settings go with the process";
        if (c.refuse) {
            // The server object tries the logout once more as it goes: let it succeed.
            f.server->SetReplyFault(testserver::ReplyFault::None);
        }
    }
}

} // namespace
} // namespace Kestrune::test
