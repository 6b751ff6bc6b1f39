// Getting the latest data against the test server: the header's date against the local data's,
// the download into the application data file, and what a failed one leaves.
#include "runfixture.h"

#include "main/screens.h"

#include "services/basdata.h"

#include <gmock/gmock.h>

namespace Kestrune::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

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

// A download that fails keeps the old data file, readable with its old flags, and the window
// ends not busy.
class FailedDownload : public LatestData, public ::testing::WithParamInterface<testserver::Fault> {};

TEST_P(FailedDownload, KeepsTheOldFile)
{
    const std::string before = Read(AppDataFile());
    // The data file comes from a server that fails; the service still answers.
    testserver::TestServer files;
    files.AddFile("/failing/data/appdata.ks", std::string(200000, 'x'));
    files.SetFault(GetParam());
    const std::string loginServer = session.client->Session().Server().host;
    session.client->Session().SetHost(files.Domain() + "/failing");
    EXPECT_TRUE(shell.Update().GetLatestData(true, true));
    session.client->Session().SetHost(loginServer);
    EXPECT_EQ(files.RequestCount(), 1u);
    EXPECT_FALSE(shell.fBusy);
    EXPECT_EQ(Read(AppDataFile()), before);
    EXPECT_EQ(LastDatabaseUpdate(*session.client), "2026-01-01 00:00:00");
    xml::Document reread;
    ASSERT_TRUE(reread.LoadXml(session.client->Data().AppDataStore().ReadData()));
    EXPECT_EQ(reread.SelectNodes("//a").size(), 4u);
    EXPECT_THAT(view.captions["lblGetLatest"], HasSubstr("The data you have is kept"));
    EXPECT_EQ(shell.intScreen, ScreenDataUpdate) << "no refresh starts after a failed download";

    // A later attempt succeeds (the transfer drops a partial file the server's answer does not
    // continue, which may take the attempt after it).
    for (int attempt = 0; attempt < 2 && LastDatabaseUpdate(*session.client) != "2026-03-01 10:00:00"; ++attempt)
        shell.Update().GetLatestData(true, false);
    EXPECT_EQ(LastDatabaseUpdate(*session.client), "2026-03-01 10:00:00");
}

INSTANTIATE_TEST_SUITE_P(Faults, FailedDownload,
                         ::testing::Values(testserver::Fault::DropHalfway, testserver::Fault::NotFound,
                                           testserver::Fault::ServerError));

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
