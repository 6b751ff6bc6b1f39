// The search run end to end: the real components on the fixture machine, the real stores, the
// test server's patch and rating data.
#include "runfixture.h"

#include "main/screens.h"

#include "brcLocator/search.h"

#include <gmock/gmock.h>

#include <algorithm>

namespace Kestrune::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class SearchRun : public RunFixture {
protected:
    std::string A(const xml::Document &document, const std::string &id, const char *attribute)
    {
        for (const xml::Node &a : document.SelectNodes("//a"))
            if (a.GetAttribute("a_id") == id)
                return a.GetAttribute(attribute).value_or("<none>");
        return "<no a " + id + ">";
    }
    std::string Child(const xml::Document &document, const std::string &id, const char *tag, const char *attribute)
    {
        for (const xml::Node &a : document.SelectNodes("//a"))
            if (a.GetAttribute("a_id") == id) {
                const xml::Node child = a.SelectSingleNode(tag);
                return child ? child.GetAttribute(attribute).value_or("<none>") : "<no " + std::string(tag) + ">";
            }
        return "<no a " + id + ">";
    }
};

TEST_F(SearchRun, AGamesSearchStoresBothGamesWithTheirPatches)
{
    shell.Search().butGamesSearch_Click();
    EXPECT_TRUE(shell.fBusy);
    EXPECT_EQ(shell.intScreen, ScreenSearch);
    ASSERT_TRUE(RunToEnd());

    const xml::Document games = GameData();
    const xml::Node root = games.DocumentElement();
    ASSERT_TRUE(root);
    EXPECT_EQ(root.NodeName(), "kst_gamedata");
    EXPECT_EQ(root.GetAttribute("skin_id"), "0");
    EXPECT_EQ(games.SelectNodes("//a").size(), 2u);
    EXPECT_EQ(A(games, "2", "a_name"), "Harbour Siege");
    EXPECT_EQ(A(games, "2", "v_id"), "21");
    EXPECT_EQ(A(games, "2", "v_name"), "1.0");
    EXPECT_EQ(A(games, "2", "a_manage"), "1");
    EXPECT_EQ(A(games, "3", "a_name"), "Pale Orchard");
    EXPECT_EQ(A(games, "3", "v_id"), "31");
    EXPECT_EQ(Child(games, "2", "l", "l_id"), "20");
    EXPECT_EQ(Child(games, "2", "u", "u_id"), "21");
    EXPECT_EQ(Child(games, "2", "u", "u_status"), "cur");
    EXPECT_EQ(Child(games, "3", "u", "u_id"), "31");
    const xml::Node folder = games.SelectSingleNode("//d[@d_id='1']");
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder.GetAttribute("d_text"), "\\games\\siege\\");
    EXPECT_EQ(games.SelectSingleNode("//m").GetAttribute("m_name"), "C:");
    EXPECT_TRUE(DriverData().SelectNodes("//a").empty()) << "a games-only run leaves the driver store";

    EXPECT_THAT(session.dialogs.generic,
                ElementsAre("There were 2 Games found in this search\r\n\r\nThere are 2 patches available for these Games"));
    EXPECT_EQ(view.captions["lblSearchStatus"], "2 Games patches available");
    // The summary is shown beside the type's two lists as its compare filled them, not beside the
    // empty lists of the reset display the save starts from.
    EXPECT_THAT(view.lists["lstSearchResults"], ::testing::UnorderedElementsAre("Harbour Siege", "Pale Orchard"));
    EXPECT_EQ(view.captions["lblResultsType"], "Games Found:");
    EXPECT_EQ(view.captions["lblCompareType"], "Searching for Games");
    // The run showed its phases, then the stored view.
    EXPECT_THAT(view.captionLog["lblSearchStatus"],
                ::testing::IsSupersetOf({"Searching for files...", "C:\\Games\\Siege\\", "Comparing versions...",
                                         "Filtering results...", "Game search complete\r\nProcessing results...",
                                         "Retrieving Game patch information..."}));
    EXPECT_THAT(view.captionLog["lblFoundCount"], ::testing::Contains("2"));
    EXPECT_EQ(shell.intScreen, ScreenGamesView);
    EXPECT_EQ(view.main.calls.back(), "Navigate2 " + session.client->Data().GameDataStore().DataFile());
    EXPECT_FALSE(view.outOfRange);
    EXPECT_EQ(view.pointer, PointerHourglass) << "the hover tick restores the arrow once the run is over";

    // The results document: the type filed with its messages.
    const xml::Node s = session.client->Data().SearchResultsDOM().DocumentElement().SelectSingleNode("s");
    ASSERT_TRUE(s);
    EXPECT_EQ(s.GetAttribute("s_processed"), "1");
    EXPECT_EQ(s.SelectSingleNode("matches").GetAttribute("count"), "2");
    EXPECT_EQ(s.SelectSingleNode("updates").Text(), "There are 2 patches available for these Games");
    EXPECT_THAT(host.kit.errors, IsEmpty());
}

// After a games search, a game found twice is settled before a changed version is asked about.
TEST_F(SearchRun, DuplicatesAreAskedAboutBeforeChangedVersions)
{
    shell.Search().butGamesSearch_Click();
    ASSERT_TRUE(RunToEnd());
    machine.Write("c/Games/Siege/siege.exe", std::string(4608, 's'));
    machine.Write("c/Games/Orchard Copy/orchard.exe", std::string(1000, 'o'));
    shell.Search().butGamesSearch_Click();
    ASSERT_TRUE(RunToEnd());
    EXPECT_THAT(session.dialogs.shown,
                ElementsAre(::testing::StartsWith("multiple choice: Pale Orchard"), "changed version: Harbour Siege"));
}

TEST_F(SearchRun, ARefreshAfterAVersionChangeAsksAboutTheChangedGame)
{
    shell.Search().butGamesSearch_Click();
    ASSERT_TRUE(RunToEnd());
    ASSERT_EQ(A(GameData(), "2", "v_id"), "21");

    // The game is patched to 1.1 on disk; the refresh searches the stored installations only.
    machine.Write("c/Games/Siege/siege.exe", std::string(4608, 's'));
    machine.Write("c/Games/New/orchard.exe", std::string(1000, 'o'));
    std::vector<std::string> changed;
    session.dialogs.onUpdateApp = [&](const xml::Node &a) {
        changed.push_back(a.GetAttribute("a_previous_v_id").value_or("") + "->" + a.GetAttribute("v_id").value_or(""));
    };
    shell.Search().butGamesRefresh_Click();
    EXPECT_EQ(shell.intScreen, ScreenRefresh);
    ASSERT_TRUE(RunToEnd());

    EXPECT_THAT(session.dialogs.updateApp, ElementsAre("Harbour Siege"));
    EXPECT_THAT(changed, ElementsAre("21->22"));
    const xml::Document games = GameData();
    EXPECT_EQ(games.SelectNodes("//a").size(), 2u) << "the refresh does not look into new folders";
    EXPECT_EQ(A(games, "2", "v_id"), "22");
    EXPECT_EQ(A(games, "2", "v_name"), "1.1");
    EXPECT_EQ(A(games, "2", "a_previous_v_id"), "21");
    EXPECT_EQ(A(games, "3", "v_id"), "31");
    EXPECT_EQ(games.DocumentElement().GetAttribute("refresh"), "1");
    // Version 1.1 is past the sample patch's range.
    EXPECT_EQ(view.captionLog["lblSearchStatus"].end()[-1], "1 Games patch available");
    EXPECT_THAT(view.captionLog["lblFolderCount"], ::testing::Each(IsEmpty())) << "no folder counts on a refresh";
}

TEST_F(SearchRun, ADriversSearchRatesTheAdapterAndAddsTheApiToItsFolder)
{
    session.client->Settings().SetSearchOptions(Options(true, false));
    shell.LoadBrowser(session.client->Data().DriverDataStore().DataFile(), ScreenDriversView, false);
    shell.Search().butDriversSearch_Click();
    ASSERT_TRUE(RunToEnd());

    const xml::Document drivers = DriverData();
    const xml::Node root = drivers.DocumentElement();
    ASSERT_TRUE(root);
    EXPECT_EQ(root.NodeName(), "kst_driverdata");
    EXPECT_EQ(root.GetAttribute("graphics_card"), "Advanced Micro Devices, Inc. [AMD/ATI] Navi 21 [Radeon RX 6800]");
    EXPECT_EQ(root.GetAttribute("skin_id"), "0");
    EXPECT_EQ(A(drivers, "5", "v_id"), "51");
    EXPECT_EQ(A(drivers, "5", "a_name"), "Lumen Display Driver");
    EXPECT_EQ(Child(drivers, "5", "u", "u_id"), "51");
    const xml::Node rating = root.SelectSingleNode("//r");
    ASSERT_TRUE(rating) << root.Xml();
    EXPECT_EQ(rating.GetAttribute("r_id"), "5");
    EXPECT_EQ(A(drivers, "6", "v_id"), "61");
    // The Windows API joined the driver's folder.
    const xml::Node api = drivers.SelectSingleNode("//a[@a_id='6']");
    ASSERT_TRUE(api);
    EXPECT_EQ(api.ParentNode().GetAttribute("d_text"), drivers.SelectSingleNode("//a[@a_id='5']").ParentNode().GetAttribute("d_text"));
    EXPECT_TRUE(GameData().SelectNodes("//a").empty()) << "a drivers run leaves the games";

    EXPECT_THAT(session.dialogs.generic,
                ElementsAre("There was 1 Graphics Driver found in this search\r\n\r\nThere is 1 patch available for "
                            "this Graphics Driver",
                            "There was 1 DirectX API found in this search\r\n\r\nThere is 1 patch available for this "
                            "DirectX API"));
    EXPECT_EQ(shell.intScreen, ScreenDriversView);
    EXPECT_EQ(view.main.calls.back(), "Navigate2 " + session.client->Data().DriverDataStore().DataFile());
}

TEST_F(SearchRun, ASecondRunRightAfterTheFirstGivesTheSameStore)
{
    shell.Search().butGamesSearch_Click();
    ASSERT_TRUE(RunToEnd());
    const std::string first = GameData().DocumentElement().SelectSingleNode("//a[@a_id='2']").GetAttribute("v_id").value();
    shell.Search().butGamesSearch_Click();
    EXPECT_TRUE(shell.fBusy);
    ASSERT_TRUE(RunToEnd());
    const xml::Document games = GameData();
    EXPECT_EQ(games.SelectNodes("//a").size(), 2u);
    EXPECT_EQ(A(games, "2", "v_id"), first);
    EXPECT_EQ(A(games, "2", "a_previous_v_id"), "21");
    EXPECT_EQ(games.SelectNodes("//u").size(), 2u) << "the patches of the first run were replaced, not added to";
    EXPECT_EQ(session.dialogs.generic.size(), 2u);
    EXPECT_THAT(session.dialogs.updateApp, IsEmpty());
}

// Cancel pressed while each job runs: the press arrives while the job yields after its start.
struct CancelCase {
    const char *phase;         // the status text of the job's start
    const char *cancelMessage; // what the job's final event shows
    bool message;              // the run ends with "Search cancelled by user" in a message window
};

class CancelRun : public SearchRun, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelRun, StopsTheRunAndLeavesTheStore)
{
    session.client->Data().GameDataStore().WriteData("<kst_gamedata><kept/></kst_gamedata>");
    const std::string before = Read(session.client->Data().GameDataStore().DataFile());
    bool pressed = false;
    view.onCaption = [&](std::string_view control, const std::string &text) {
        if (!pressed && control == "lblSearchStatus" && text == GetParam().phase) {
            pressed = true;
            loop::Current().Post([&] { shell.Search().butCancel_Click(); });
        }
    };
    shell.Search().butGamesSearch_Click();
    ASSERT_TRUE(RunToEnd());
    plain.RunUntilIdle();
    ASSERT_TRUE(pressed);
    EXPECT_FALSE(shell.fBusy);
    EXPECT_EQ(Read(session.client->Data().GameDataStore().DataFile()), before);
    EXPECT_EQ(shell.intScreen, ScreenSearch);
    const auto &texts = view.captionLog["lblSearchStatus"];
    const auto cancelled = std::find(texts.begin(), texts.end(), "Search cancelled");
    ASSERT_NE(cancelled, texts.end());
    EXPECT_EQ(texts.back(), GetParam().cancelMessage);
    EXPECT_THAT(view.lists["lstCompareList"], IsEmpty());
    if (GetParam().message)
        EXPECT_THAT(session.dialogs.generic, ElementsAre("Search cancelled by user"));
    else
        EXPECT_THAT(session.dialogs.generic, IsEmpty());

    // The window is ready for the next run, which ends normally.
    session.dialogs.generic.clear();
    shell.Search().butGamesSearch_Click();
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(GameData().SelectNodes("//a").size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(EachJob, CancelRun,
                         ::testing::Values(CancelCase{"Searching for files...", "Search cancelled by user", false},
                                           CancelCase{"Comparing versions...", "Compare cancelled by user", false},
                                           CancelCase{"Filtering results...", "Filter cancelled by user", true}),
                         [](const auto &info) { return std::string(info.param.phase).substr(0, 4); });

TEST_F(SearchRun, CancelOffTheSearchScreensDoesNothing)
{
    shell.DisplayGraphics(ScreenGamesView);
    shell.fBusy = true;
    shell.Search().butCancel_Click();
    EXPECT_TRUE(shell.fBusy);
}

// A run that cannot start a search type stops where it is: nothing is saved, and the window stays
// busy on the search screen with the wait pointer until the user presses Cancel.
struct StuckCase {
    const char *name;
    bool games, drivers;  // the search options' types
    const char *searchPath;
    bool adapter;         // the machine has its display adapter
    int16_t from;         // the screen the run is started from
    const char *message;  // the one message shown, or "" for none
};

class StuckRun : public SearchRun, public ::testing::WithParamInterface<StuckCase> {};

TEST_P(StuckRun, WaitsForCancelAndSavesNothing)
{
    const StuckCase &c = GetParam();
    Client &client = *session.client;
    client.Settings().SetSearchOptions(Options(c.games, c.drivers));
    client.Settings().SetSearchPath(c.searchPath);
    if (!c.adapter)
        std::filesystem::remove_all(machine.Path() + "/sys/class/drm/card0");
    client.Data().GameDataStore().WriteData("<kst_gamedata><kept/></kst_gamedata>");
    client.Data().DriverDataStore().WriteData("<kst_driverdata><kept/></kst_driverdata>");
    const std::string games = Read(client.Data().GameDataStore().DataFile());
    const std::string drivers = Read(client.Data().DriverDataStore().DataFile());
    if (c.from == ScreenDriversView)
        shell.LoadBrowser(client.Data().DriverDataStore().DataFile(), ScreenDriversView, false);
    else
        shell.DisplayGraphics(c.from);

    shell.Search().butGamesSearch_Click();
    plain.RunUntilIdle();
    EXPECT_TRUE(shell.fBusy);
    EXPECT_EQ(shell.intScreen, ScreenSearch);
    EXPECT_EQ(view.pointer, PointerHourglass);
    EXPECT_TRUE(view.IsVisible("butCancel"));
    if (*c.message)
        EXPECT_THAT(session.dialogs.generic, ElementsAre(c.message));
    else
        EXPECT_THAT(session.dialogs.generic, IsEmpty());
    EXPECT_EQ(host.preferences, 0);
    EXPECT_EQ(Read(client.Data().GameDataStore().DataFile()), games);
    EXPECT_EQ(Read(client.Data().DriverDataStore().DataFile()), drivers);

    // Every command that tests the flag is refused meanwhile.
    shell.Update().butGetLatest_Click();
    shell.Search().butGamesSearch_Click();
    plain.RunUntilIdle();
    EXPECT_EQ(shell.intScreen, ScreenSearch);
    EXPECT_EQ(session.dialogs.generic.size(), *c.message ? 1u : 0u);

    shell.Search().butCancel_Click();
    EXPECT_FALSE(shell.fBusy);
    EXPECT_EQ(view.pointer, PointerDefault);
    EXPECT_EQ(view.captions["lblSearchStatus"], "Search cancelled");
    EXPECT_EQ(Read(client.Data().GameDataStore().DataFile()), games);
}

constexpr const char *NoAdapter = "Your PC does not have a graphics adapter with a driver installed";

INSTANTIATE_TEST_SUITE_P(
    Cases, StuckRun,
    ::testing::Values(StuckCase{"NoSearchType", false, false, "C:\\Games", true, ScreenGamesView, ""},
                      StuckCase{"NoSearchFoldersOffTheGamesView", true, false, "", true, ScreenIntroduction, ""},
                      StuckCase{"NoAdapterForADriversRun", false, true, "C:\\Games", false, ScreenDriversView, NoAdapter},
                      // The games type is filed first; the drivers type then cannot start.
                      StuckCase{"NoAdapterAfterTheGames", true, true, "C:\\Games", false, ScreenGamesView, NoAdapter}),
    [](const auto &info) { return std::string(info.param.name); });

// The adapter is gone by the time the drivers are saved: the saving stops before the Windows API
// type adds its application to the stored driver data a second time.
TEST_F(SearchRun, AnAdapterGoneWhileSavingLeavesTheDriverStoreWhole)
{
    Client &client = *session.client;
    client.Settings().SetSearchOptions(Options(false, true));
    shell.LoadBrowser(client.Data().DriverDataStore().DataFile(), ScreenDriversView, false);
    shell.Search().butDriversSearch_Click();
    ASSERT_TRUE(RunToEnd());
    ASSERT_EQ(DriverData().SelectNodes("//a[@a_id='6']").size(), 1u);
    const std::string before = Read(client.Data().DriverDataStore().DataFile());
    session.dialogs.generic.clear();

    view.onCaption = [&](std::string_view control, const std::string &text) {
        if (control == "lblSearchStatus" && text == "Retrieving Graphics Driver patch information...")
            std::filesystem::remove_all(machine.Path() + "/sys/class/drm/card0");
    };
    shell.Search().butDriversSearch_Click();
    plain.RunUntilIdle();
    EXPECT_THAT(session.dialogs.generic, ElementsAre(NoAdapter));
    EXPECT_EQ(Read(client.Data().DriverDataStore().DataFile()), before);
    EXPECT_EQ(DriverData().SelectNodes("//a[@a_id='6']").size(), 1u);
    EXPECT_TRUE(shell.fBusy);
    EXPECT_EQ(shell.intScreen, ScreenSearch);
    EXPECT_TRUE(view.IsVisible("butCancel"));
    shell.Search().butCancel_Click();
    EXPECT_FALSE(shell.fBusy);
}

TEST_F(SearchRun, NoSearchFoldersOnTheGamesViewOpensThePreferences)
{
    session.client->Settings().SetSearchPath("");
    shell.DisplayGraphics(ScreenGamesView);
    shell.Search().butGamesSearch_Click();
    EXPECT_EQ(host.preferences, 1);
    EXPECT_FALSE(shell.fBusy);
    EXPECT_EQ(view.captions["lblStatus"], "No search folders selected");

    // Folders chosen in the preferences: the run goes on.
    host.onPreferences = [&] { session.client->Settings().SetSearchPath("C:\\Games"); };
    shell.Search().butGamesSearch_Click();
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(GameData().SelectNodes("//a").size(), 2u);
}

TEST_F(SearchRun, WithoutASessionTheRunDoesNotStart)
{
    UserLogout(*session.client);
    shell.Search().butGamesSearch_Click();
    EXPECT_FALSE(shell.fBusy);
    EXPECT_EQ(session.dialogs.logins, 1);
    EXPECT_THAT(session.dialogs.generic, ElementsAre("You must log in to access the latest patch data"));
}

TEST_F(SearchRun, ARefreshWithoutManagedGamesDoesNothing)
{
    shell.DisplayGraphics(ScreenGamesView);
    shell.Search().butGamesRefresh_Click();
    EXPECT_FALSE(shell.fBusy);
    EXPECT_EQ(shell.intScreen, ScreenGamesView);
    EXPECT_THAT(session.dialogs.generic, IsEmpty());
}

TEST_F(SearchRun, AFailedPatchRequestSaysSoAndKeepsTheStore)
{
    session.client->Data().GameDataStore().WriteData("<kst_gamedata><kept/></kst_gamedata>");
    const std::string before = Read(session.client->Data().GameDataStore().DataFile());
    view.onCaption = [&](std::string_view control, const std::string &text) {
        if (control == "lblSearchStatus" && text == "Retrieving Game patch information...")
            session.server->SetReplyFault(testserver::ReplyFault::SoapFault);
    };
    shell.Search().butGamesSearch_Click();
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Read(session.client->Data().GameDataStore().DataFile()), before);
    ASSERT_EQ(session.dialogs.generic.size(), 1u);
    EXPECT_THAT(session.dialogs.generic[0], HasSubstr("There were 2 Games found in this search"));
    EXPECT_THAT(session.dialogs.generic[0], HasSubstr("could not be fetched"));
    EXPECT_THAT(session.dialogs.generic[0], ::testing::Not(HasSubstr("patches available")));
    EXPECT_EQ(view.captions["lblSearchStatus"], "Unable to retrieve Games patch information");
    EXPECT_FALSE(host.kit.errors.empty()) << "the failure is logged";
    EXPECT_EQ(shell.intScreen, ScreenGamesView);
}

// The save of hundreds of installations lets the window's messages run between its patch
// requests; what they do to the search results does not change what is stored.
TEST_F(SearchRun, TheSaveTurnsTheLoopBetweenItsPatchRequests)
{
    session.client->Data().SearchResultsDOM().LoadXml(
        "<kst_searchresults><s s_a_type=\"2\" s_a_name=\"Game\" s_processed=\"1\">" + ManyGames(25) +
        "</s></kst_searchresults>");
    std::vector<size_t> &turns = PatchRequestsAtEachTurn();
    // At the first turn after a request, the type's data in the results changes under the save.
    std::function<void()> spoil = [&] {
        if (turns.empty() || turns.back() == 0) {
            plain.Post(spoil);
            return;
        }
        for (xml::Node a : session.client->Data().SearchResultsDOM().SelectNodes("//a"))
            a.SetAttribute("a_id", "999");
    };
    plain.Post(spoil);
    shell.fBusy = true;
    shell.Search().SaveResults();
    EXPECT_FALSE(shell.fBusy);
    EXPECT_THAT(turns, ::testing::IsSupersetOf({size_t{1}, size_t{2}})) << "25 games are asked for in three requests";
    const xml::Document games = GameData();
    EXPECT_EQ(games.SelectNodes("//d/a/u").size(), 25u);
    EXPECT_FALSE(games.SelectSingleNode("//a[@a_id='999']"));
    EXPECT_EQ(view.captions["lblSearchStatus"], "25 Games patches available");
}

TEST_F(SearchRun, EachJobsErrorEventReachesTheUserOnce)
{
    // A missing folder (search) and an application whose type is no number (compare); the
    // filter's result still carries the comparison's event.
    session.client->Settings().SetSearchPath("C:\\Games|C:\\Missing");
    std::string data = FixtureApplicationData();
    data.insert(data.rfind("</kst_applicationdata>"),
                "<a a_id=\"8\" a_name=\"Broken\" a_cat=\"3\" a_type=\"x\" a_e_type=\"1\" a_parent=\"0\"/>");
    session.client->Data().AppDataStore().WriteData(data);
    shell.Search().butGamesSearch_Click();
    ASSERT_TRUE(RunToEnd());
    std::vector<std::string> events;
    for (const std::string &shown : session.dialogs.generic)
        if (shown.rfind("There ", 0) != 0)
            events.push_back(shown);
    EXPECT_THAT(events, ElementsAre("Warning\r\n\r\nPath 'C:\\Missing' could not be found",
                                    "Error\r\n\r\na_type 'x' is not a whole number"));
    EXPECT_FALSE(shell.fBusy);
}

TEST_F(SearchRun, ProgressValuesStayInTheBarsRange)
{
    // Without counting ahead the search's totals are -1: the bar gets a range it can take.
    session.client->Settings().SetSearchOptions(Options(true, false, false));
    shell.Search().butGamesSearch_Click();
    ASSERT_TRUE(RunToEnd());
    EXPECT_FALSE(view.outOfRange);
    for (const auto &[bar, maximum] : view.maxima)
        EXPECT_GE(maximum, 1) << bar;
    EXPECT_THAT(view.captionLog["lblFolderCount"], ::testing::IsSupersetOf({"0 folder", "1 folder", "2 folders"}));
}

} // namespace
} // namespace Kestrune::test
