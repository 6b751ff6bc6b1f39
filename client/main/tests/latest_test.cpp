// Getting the latest data against the test server: the header's date against the local data's,
// the download into the application data file, and what a failed one leaves.
#include "runfixture.h"

#include "main/screens.h"

#include "services/applicationdata.h"
#include "services/basdata.h"

#include "kstData/store.h"

#include <gmock/gmock.h>

namespace Kestrune::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

class LatestData : public RunFixture {
protected:
    std::string AppDataFile() { return session.client->Data().AppDataStore().DataFile(); }
    size_t Downloads()
    {
        size_t count = 0;
        for (const auto &request : session.server->Requests())
            count += request.path == "/data/appdata.ks";
        return count;
    }
};

TEST_F(LatestData, NewerDataIsDownloadedAndReloaded)
{
    // A game is stored: its patches are refreshed after the download.
    shell.Search().butGamesSearch_Click();
    ASSERT_TRUE(RunToEnd());
    session.client->Data().GameDataStore().WriteData(
        testsupport::TempDir::ReadFile(session.client->Data().GameDataStore().DataFile()));
    shell.DisplayGraphics(ScreenGamesView);

    EXPECT_TRUE(shell.Update().GetLatestData(true, false));
    EXPECT_FALSE(shell.fBusy);
    EXPECT_EQ(shell.intScreen, ScreenDataUpdate);
    EXPECT_EQ(Downloads(), 1u);
    EXPECT_EQ(LastDatabaseUpdate(*session.client), "2026-03-01 10:00:00");
    const xml::Node root = session.client->Data().AppDataDOM().DocumentElement();
    ASSERT_TRUE(root);
    EXPECT_EQ(root.SelectNodes("//a").size(), 4u) << "the server's sample data replaced ours";
    EXPECT_EQ(view.captions["lblGetLatest"],
              "Data for 4 application versions found in database\r\nLatest application version data downloaded"
              "\r\n\r\n2 patches found for installed applications\r\nLatest patch data downloaded\r\n\r\nUpdate complete");
    EXPECT_THAT(view.captionLog["lblGetLatest"], ::testing::Contains("Checking " + session.server->Domain() + " for new data..."));
    EXPECT_FALSE(view.IsVisible("prgGetLatest"));
    EXPECT_GT(view.maxima["prgGetLatest"], 1);
    EXPECT_EQ(view.values["prgGetLatest"], 0);
    EXPECT_FALSE(view.outOfRange);
    EXPECT_NE(session.client->Settings().AutoLastCheck(), "n/a");
    EXPECT_THAT(host.kit.errors, IsEmpty());
}

// The patch refresh of hundreds of installations lets the window's messages run between its
// requests, and stores the same data as without.
TEST_F(LatestData, ThePatchRefreshTurnsTheLoopBetweenItsRequests)
{
    session.client->Data().GameDataStore().WriteData(ManyGames(25));
    const std::vector<size_t> &turns = PatchRequestsAtEachTurn();
    EXPECT_TRUE(shell.Update().GetLatestData(true, false));
    EXPECT_THAT(view.captions["lblGetLatest"], HasSubstr("\r\n\r\n25 patches found for installed applications\r\n"));
    EXPECT_THAT(turns, ::testing::IsSupersetOf({size_t{1}, size_t{2}})) << "25 games are asked for in three requests";
    const xml::Document games = GameData();
    EXPECT_EQ(games.SelectNodes("//d/a").size(), 25u);
    EXPECT_EQ(games.SelectNodes("//d/a/u").size(), 25u);
    EXPECT_FALSE(shell.fBusy);
}

TEST_F(LatestData, TheSameDateDoesNothing)
{
    session.client->Data().AppDataStore().WriteData(FixtureApplicationData("2026-03-01 10:00:00"));
    session.client->Data().AppDataDOM().LoadXml(session.client->Data().AppDataStore().ReadData());
    const std::string before = Read(AppDataFile());
    session.client->Settings().SetAutoLastCheck("n/a");

    EXPECT_FALSE(shell.Update().GetLatestData(true, true));
    EXPECT_FALSE(shell.fBusy);
    EXPECT_EQ(Downloads(), 0u);
    EXPECT_EQ(Read(AppDataFile()), before);
    EXPECT_EQ(view.captions["lblGetLatest"], "There is no new data to download\r\n\r\nUpdate complete");
    EXPECT_NE(session.client->Settings().AutoLastCheck(), "n/a") << "the check is recorded";
    EXPECT_EQ(shell.intScreen, ScreenDataUpdate);
}

// The dates are compared to the second: data made half a minute after ours is new, even within the
// same minute.
TEST_F(LatestData, DatesAreComparedToTheSecond)
{
    const struct {
        const char *local;
        const char *server;
        bool fresh;
    } cases[] = {
        {"2026-03-01 10:00:00", "2026-03-01 10:00:30", true},
        {"2026-03-01 10:00:30", "2026-03-01 10:00:30", false},
        {"2026-03-01 10:00:31", "2026-03-01 10:00:30", false},
        {"2026-03-01 10:00:59", "2026-03-01 10:01:00", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.local) + " against the server's " + c.server);
        session.client->Data().AppDataStore().WriteData(FixtureApplicationData(c.local));
        session.client->Data().AppDataDOM().LoadXml(session.client->Data().AppDataStore().ReadData());
        session.server->SetReplyBody(std::string("<kst_connect><kst_getapplicationdata ignore_data=\"1\" created=\"") +
                                     c.server + "\" url=\"/data/appdata.ks\" encrypted=\"1\" compressed=\"1\"/>"
                                     "</kst_connect>");
        const size_t before = Downloads();
        EXPECT_EQ(shell.Update().GetLatestData(true, false), c.fresh);
        session.server->SetReplyBody(std::nullopt);
        EXPECT_EQ(Downloads() - before, c.fresh ? 1u : 0u);
        EXPECT_FALSE(shell.fBusy);
    }
}

TEST_F(LatestData, DeclinedNewDataNamesTheProgramAndDownloadsNothing)
{
    session.client->Settings().SetAutoDownloadData(false);
    session.dialogs.answers = {7};
    EXPECT_FALSE(shell.Update().GetLatestData(false, true));
    EXPECT_EQ(Downloads(), 0u);
    EXPECT_THAT(view.captions["lblGetLatest"], HasSubstr("update your preferences to let Kestrune download updates"));
    EXPECT_FALSE(session.client->Settings().AutoDownloadData());

    session.dialogs.answers = {6, 6};
    EXPECT_TRUE(shell.Update().GetLatestData(false, false));
    EXPECT_EQ(Downloads(), 1u);
    EXPECT_TRUE(session.client->Settings().AutoDownloadData());
}

// What the server sends for the data file: the data in use stays, in memory and on disk, until a
// new file has loaded; the window says what happened and ends not busy.
struct UpdateCase {
    const char *name;
    testserver::Fault fault;
    enum class Served { Good, Damaged, OtherDocument } served;
    bool loaded;          // the new data is in use
    const char *saying;   // in the status text
};
void PrintTo(const UpdateCase &c, std::ostream *os) { *os << c.name; }

class ServedData : public LatestData, public ::testing::WithParamInterface<UpdateCase> {
protected:
    // A text packed as the client's application data store packs it.
    std::string Packed(const std::string &text)
    {
        kstData::Store packer;
        packer.SetEncrypt(true);
        packer.SetCompress(true);
        const std::string path = session.tmp.Path() + "/packed.ks";
        std::filesystem::remove(path);
        packer.SetXMLRoot("kst_applicationdata");
        packer.SetDataFile(path);
        packer.WriteData(text);
        return Read(path);
    }
};

TEST_P(ServedData, LeavesTheOldDataUntilNewDataHasLoaded)
{
    const UpdateCase &c = GetParam();
    kstData::Store &store = session.client->Data().AppDataStore();
    const std::string before = Read(AppDataFile());
    const bool encrypted = store.Encrypt();
    const bool compressed = store.Compress();
    // The data file comes from a server of its own; the service still answers.
    testserver::TestServer files;
    files.AddFile("/failing/data/appdata.ks",
                  c.served == UpdateCase::Served::Good      ? Packed(testserver::TestServer::SampleApplicationData())
                  : c.served == UpdateCase::Served::Damaged ? std::string(200000, 'x')
                                                            : Packed("<kst_other created=\"2026-03-01 10:00:00\"/>"));
    files.SetFault(c.fault);
    session.client->Settings().SetConnectionSOAPTimeout(300);
    const std::string loginServer = session.client->Session().Server().host;
    session.client->Session().SetHost(files.Domain() + "/failing");
    bool busyWhileDownloading = false;
    view.onCaption = [&](std::string_view control, const std::string &text) {
        busyWhileDownloading |= control == "lblGetLatest" && text == "Downloading new data..." && shell.fBusy;
    };
    {
        // An update that would wait for ever fails the row instead of hanging it: the held answer
        // goes on after a while.
        const loop::OneShotTimer bound(std::chrono::seconds(10), [&] { files.Release(); });
        EXPECT_TRUE(shell.Update().GetLatestData(true, true));
    }
    files.Release();
    session.client->Session().SetHost(loginServer);

    EXPECT_TRUE(busyWhileDownloading);
    EXPECT_FALSE(shell.fBusy);
    EXPECT_EQ(files.RequestCount(), 1u);
    const std::string &status = view.captions["lblGetLatest"];
    EXPECT_THAT(status, HasSubstr(c.saying));
    EXPECT_FALSE(fs::exists(DataUpdate::DownloadedFile(AppDataFile())));
    EXPECT_THAT(host.kit.errors, IsEmpty()) << "the status line says it";
    if (c.loaded) {
        EXPECT_THAT(status, ::testing::EndsWith("Update complete"));
        EXPECT_EQ(LastDatabaseUpdate(*session.client), "2026-03-01 10:00:00");
        EXPECT_EQ(CountApplications(session.client->Data().AppDataDOM()), 4u);
        return;
    }
    EXPECT_THAT(status, Not(HasSubstr("Update complete")));
    EXPECT_THAT(status, ::testing::EndsWith("The data you have is kept: please try again later"));
    EXPECT_EQ(shell.intScreen, ScreenDataUpdate) << "no refresh starts after a failed download";
    // In use: the document in memory, the file and the flags to read it.
    EXPECT_EQ(LastDatabaseUpdate(*session.client), "2026-01-01 00:00:00");
    EXPECT_EQ(Read(AppDataFile()), before);
    EXPECT_EQ(store.Encrypt(), encrypted);
    EXPECT_EQ(store.Compress(), compressed);
    ASSERT_TRUE(session.client->Data().LoadApplicationData());
    EXPECT_EQ(RootAttribute(session.client->Data().AppDataDOM(), "created"), "2026-01-01 00:00:00");

    // A later attempt from the server's own address brings the new data (the transfer drops a
    // partial file the server's answer does not continue, which may take the attempt after it).
    for (int attempt = 0; attempt < 2 && LastDatabaseUpdate(*session.client) != "2026-03-01 10:00:00"; ++attempt)
        shell.Update().GetLatestData(true, false);
    EXPECT_EQ(LastDatabaseUpdate(*session.client), "2026-03-01 10:00:00");
    EXPECT_THAT(view.captions["lblGetLatest"], ::testing::EndsWith("Update complete"));
}

using Fault = testserver::Fault;
using Served = UpdateCase::Served;
INSTANTIATE_TEST_SUITE_P(
    LatestData, ServedData,
    ::testing::Values(
        UpdateCase{"GoodFile", Fault::None, Served::Good, true, "Data for 4 application versions found in database"},
        // Regression: a page answered in place of the file replaced the data, a box said it could
        // not be read, and the status line still ended "Update complete".
        UpdateCase{"PageAs200", Fault::ErrorPage, Served::Good, false,
                   "The new data could not be downloaded\r\n\r\nThe server is unable to resume this download"},
        UpdateCase{"WholeFileAs200", Fault::IgnoreRange, Served::Good, false,
                   "The server is unable to resume this download"},
        // Regression: a file that did not load replaced the data in use.
        UpdateCase{"DamagedFile", Fault::None, Served::Damaged, false, "The new data could not be read\r\n\r\nThe data file"},
        UpdateCase{"NotApplicationData", Fault::None, Served::OtherDocument, false,
                   "The downloaded data is not application data: its root is kst_other"},
        // Regression: a server that stopped sending kept the update waiting, the window busy.
        UpdateCase{"NoAnswer", Fault::Hold, Served::Good, false,
                   "The new data could not be downloaded\r\n\r\nThe server sent nothing for 0.3 seconds"},
        UpdateCase{"BodyStops", Fault::HoldHalfway, Served::Good, false,
                   "The download did not complete\r\n\r\nThe server sent nothing for 0.3 seconds"},
        UpdateCase{"DropsHalfway", Fault::DropHalfway, Served::Good, false, "The download did not complete"},
        UpdateCase{"NotFound", Fault::NotFound, Served::Good, false, "The requested link was not found"},
        UpdateCase{"ServerError", Fault::ServerError, Served::Good, false, "The server returned the following response"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(LatestData, AServerFaultOnTheHeaderKeepsTheDataAndClearsBusy)
{
    const std::string before = Read(AppDataFile());
    session.server->SetReplyFault(testserver::ReplyFault::SoapFault);
    EXPECT_FALSE(shell.Update().GetLatestData(true, true));
    EXPECT_FALSE(shell.fBusy);
    EXPECT_EQ(Downloads(), 0u);
    EXPECT_EQ(Read(AppDataFile()), before);
    EXPECT_THAT(view.captions["lblGetLatest"], HasSubstr("could not be checked"));
}

// Regression: the header's path was joined to the login server as text, so a path "@host/x"
// made `host` the server the data came from.
TEST_F(LatestData, AnAddressOffTheLoginServerIsRefused)
{
    const std::string before = Read(AppDataFile());
    testserver::TestServer other;
    other.AddFile("/data/appdata.ks", "not the server's data");
    session.server->SetReplyBody("<kst_connect><kst_getapplicationdata ignore_data=\"1\" created=\"2026-03-01 10:00:00\" "
                                 "url=\"@" + other.Domain() + "/data/appdata.ks\" encrypted=\"1\" compressed=\"1\"/>"
                                 "</kst_connect>");
    EXPECT_FALSE(shell.Update().GetLatestData(true, true));
    session.server->SetReplyBody(std::nullopt);
    EXPECT_EQ(other.RequestCount(), 0u);
    EXPECT_FALSE(shell.fBusy);
    EXPECT_EQ(Read(AppDataFile()), before);
    EXPECT_EQ(view.captions["lblGetLatest"], "The server named an address for its data that is not on " +
                                                 session.client->Session().Server().host +
                                                 "\r\n\r\nNothing was downloaded and the data you have is kept");
}

TEST_F(LatestData, BusyOrLoggedOutChangesNothing)
{
    shell.fBusy = true;
    EXPECT_FALSE(shell.Update().GetLatestData(true, true));
    EXPECT_EQ(shell.intScreen, ScreenIntroduction);
    shell.fBusy = false;

    UserLogout(*session.client);
    EXPECT_FALSE(shell.Update().GetLatestData(true, true));
    EXPECT_THAT(session.dialogs.generic, ElementsAre("You must log in to get the latest application data"));
    EXPECT_FALSE(shell.fBusy);
}

TEST_F(LatestData, ADownloadWithAutoRefreshStartsTheGamesRefresh)
{
    shell.Search().butGamesSearch_Click();
    ASSERT_TRUE(RunToEnd());
    session.client->Settings().SetAutoRefresh(true);
    shell.Update().butGetLatest_Click();
    EXPECT_TRUE(shell.fBusy) << "the refresh has taken the window over";
    EXPECT_EQ(shell.intScreen, ScreenRefresh);
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(shell.intScreen, ScreenGamesView);
}

// The automatic run's logout: only a run that downloaded nothing logs out here, and only with the
// window hidden and the tray icon shown.
struct AutomaticCase {
    const char *name;
    bool newData;
    bool hidden;
    bool loggedInAfter;
};

class AutomaticRun : public LatestData, public ::testing::WithParamInterface<AutomaticCase> {};

TEST_P(AutomaticRun, LogsOutOnlyWithoutADownload)
{
    if (!GetParam().newData) {
        session.client->Data().AppDataStore().WriteData(FixtureApplicationData("2026-03-01 10:00:00"));
        session.client->Data().AppDataDOM().LoadXml(session.client->Data().AppDataStore().ReadData());
    }
    shell.SetInTray(true);
    view.shown = !GetParam().hidden;
    shell.fAutomatedRun = true;
    shell.Update().GetLatestData(true, true);
    EXPECT_EQ(session.client->Session().Soap().SessionID() > 0, GetParam().loggedInAfter);
    EXPECT_FALSE(shell.fBusy);
}

INSTANTIATE_TEST_SUITE_P(Cases, AutomaticRun,
                         ::testing::Values(AutomaticCase{"NoNewDataHidden", false, true, false},
                                           AutomaticCase{"NoNewDataShown", false, false, true},
                                           AutomaticCase{"DownloadHidden", true, true, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(LatestData, MissingApplicationDataBeforeASearchIsFetchedFirst)
{
    session.client->Data().AppDataStore().WriteData("<kst_applicationdata/>");
    session.dialogs.answers = {6};
    shell.Search().butGamesSearch_Click();
    EXPECT_EQ(Downloads(), 1u);
    ASSERT_TRUE(RunToEnd());
    EXPECT_THAT(session.dialogs.generic.front(), HasSubstr("You must get the latest application data"));
    // The server's sample data knows both games.
    EXPECT_EQ(GameData().SelectNodes("//a").size(), 2u);
}

} // namespace
} // namespace Kestrune::test
