#include "services/basdata.h"

#include "services/testsupport/fakes.h"
#include "kstData/store.h"
#include "kstSOAP/soap.h"
#include "services/baseventhandler.h"
#include "services/bassearch.h"
#include "services/datastores.h"
#include "testserver/testserver.h"
#include "testsupport/laughs.h"
#include "testsupport/memorylimit.h"
#include "xml/xml.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace Kestrune {
namespace {

using test::ClientFixture;
using testsupport::TempDir;

// Installed data: one computer, the given applications ("id:v_seq:manage").
std::string Installed(const std::vector<std::string> &applications)
{
    std::string text = "<installed_apps><c c_name='HOST'><m m_name='C:'><d d_name='|Games|'>";
    for (const std::string &app : applications) {
        const size_t first = app.find(':');
        const size_t second = app.find(':', first + 1);
        const std::string id = app.substr(0, first);
        text += "<a a_id='" + id + "' a_name='App " + id + "' v_id='" + id + "00' v_seq='" +
                app.substr(first + 1, second - first - 1) + "' a_manage='" + app.substr(second + 1) + "'/>";
    }
    return text + "</d></m></c></installed_apps>";
}

class PatchRefresh : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fixture.MakeObjects());
        Client &client = *fixture.client;
        client.Session().Soap().SetWSDL_URL(server.Url("/Soap/kstRope.wsdl"));
        client.Session().Soap().SetSOAPTimeout(60000);
        data = fixture.tmp.Folder("Data");
        for (kstData::Store *store : {&client.Data().GameDataStore(), &client.Data().DriverDataStore()})
            store->SetXMLRoot("installed_apps");
        std::vector<std::string> games;
        for (int id = 1; id <= 12; ++id)
            games.push_back(std::to_string(id) + ":1:1");
        games.push_back("13:1:0"); // not managed: its patch is not counted
        TempDir::WriteFile(data + "/MyGames.xml", Installed(games));
        TempDir::WriteFile(data + "/MyDrivers.xml", Installed({"501:1:1", "502:2:1"})); // 502 is past the update
        client.Data().GameDataStore().SetDataFile(data + "/MyGames.xml");
        client.Data().DriverDataStore().SetDataFile(data + "/MyDrivers.xml");
        client.Data().GameDataStore().SetXSLTFile("MyGames.xslt");
        client.Data().DriverDataStore().SetXSLTFile("MyDrivers.xslt");
    }

    std::vector<std::string> PatchRequests() const
    {
        std::vector<std::string> out;
        for (const std::string &request : server.ServiceRequests())
            if (request.find("kst_getpatchdata") != std::string::npos)
                out.push_back(request);
        return out;
    }

    ClientFixture fixture;
    testserver::TestServer server;
    std::string data;
};

TEST_F(PatchRefresh, BothStoresRefreshedInBatchesAndTheViewReloaded)
{
    for (int16_t view : {GamesView, DriversView}) {
        SCOPED_TRACE(view);
        const size_t before = PatchRequests().size();
        bool complete = false;
        EXPECT_EQ(UpdatePatches(*fixture.client, view, {}, &complete), 12 + 1);
        EXPECT_TRUE(complete);
        EXPECT_EQ(PatchRequests().size() - before, 3u) << "13 games in batches of 10, then the drivers";

        for (const char *file : {"MyGames.xml", "MyDrivers.xml"}) {
            xml::Document stored;
            ASSERT_TRUE(stored.Load(data + "/" + file)) << file;
            EXPECT_NE(stored.Xml().find("<?xml-stylesheet"), std::string::npos) << "the view header stays";
            EXPECT_EQ(stored.SelectNodes("//a/u").size(), stored.SelectNodes("//a").size()) << file;
            EXPECT_EQ(stored.SelectNodes("//a/l").size(), stored.SelectNodes("//a").size()) << file;
        }
        const std::vector<std::string> files = {"MyDrivers.xml", "MyGames.xml"};
        std::vector<std::string> present;
        for (const auto &entry : std::filesystem::directory_iterator(data))
            present.push_back(entry.path().filename().string());
        std::sort(present.begin(), present.end());
        EXPECT_EQ(present, files) << "no temporary file is left";

        const xml::Node first = fixture.client->Data().UserDataDOM().SelectSingleNode("//a");
        ASSERT_TRUE(first);
        EXPECT_EQ(first.GetAttribute("a_id"), view == DriversView ? "501" : "1");
    }
    EXPECT_EQ(fixture.client->Program().ErrorLog(), nullptr);
}

// The main window lets its messages run between the requests; whatever they load into the user
// data document, each store gets the patch data of its own installations.
TEST_F(PatchRefresh, WhatRunsBetweenTheRequestsChangesNothingThatIsStored)
{
    int turns = 0;
    const auto turn = [&] {
        ++turns;
        fixture.client->Data().UserDataDOM().LoadXml(Installed({"99:1:1"}));
    };
    EXPECT_EQ(UpdatePatches(*fixture.client, GamesView, turn), 12 + 1);
    EXPECT_EQ(turns, 1) << "between the two requests of the games; the drivers take one";
    for (const auto &[file, applications] : {std::pair{"MyGames.xml", 13u}, std::pair{"MyDrivers.xml", 2u}}) {
        xml::Document stored;
        ASSERT_TRUE(stored.Load(data + "/" + file)) << file;
        EXPECT_EQ(stored.SelectNodes("//a").size(), applications) << file;
        EXPECT_EQ(stored.SelectNodes("//a/u").size(), applications) << file;
        EXPECT_FALSE(stored.SelectSingleNode("//a[@a_id='99']")) << file;
    }
    EXPECT_EQ(fixture.client->Data().UserDataDOM().SelectNodes("//a").size(), 13u) << "the game store, reloaded";
}

TEST_F(PatchRefresh, AFailedRequestLeavesTheStoreAsItWas)
{
    const std::string games = TempDir::ReadFile(data + "/MyGames.xml");
    const std::string drivers = TempDir::ReadFile(data + "/MyDrivers.xml");
    server.SetReplyFault(testserver::ReplyFault::Event);
    bool complete = true;
    EXPECT_EQ(UpdatePatches(*fixture.client, GamesView, {}, &complete), 0);
    EXPECT_FALSE(complete) << "the caller is told";
    EXPECT_EQ(TempDir::ReadFile(data + "/MyGames.xml"), games);
    EXPECT_EQ(TempDir::ReadFile(data + "/MyDrivers.xml"), drivers);
    EXPECT_EQ(fixture.client->Data().UserDataDOM().SelectNodes("//a").size(), 13u) << "the game store, reloaded";

    const std::string log = TempDir::ReadFile(fixture.client->Settings().DataPath() + "/error.log");
    EXPECT_NE(log.find("basData\tUpdatePatches\tKestrune SOAP Interface.SOAP.GetPatchData"), std::string::npos) << log;
}

TEST_F(PatchRefresh, AnUnreadableStoreIsNotOverwrittenWithTheOtherStoresData)
{
    TempDir::WriteFile(data + "/MyGames.xml", "<installed_apps><broken");
    bool complete = true;
    EXPECT_EQ(UpdatePatches(*fixture.client, DriversView, {}, &complete), 1);
    EXPECT_FALSE(complete);
    EXPECT_EQ(TempDir::ReadFile(data + "/MyGames.xml"), "<installed_apps><broken");
    EXPECT_EQ(fixture.client->Data().UserDataDOM().SelectNodes("//a/u").size(), 2u);
}

// Search results: computers with their applications ("name:a_id:a_dupes_q").
std::string Results(const std::vector<std::vector<std::string>> &computers)
{
    std::string text = "<installed_apps>";
    int c = 0;
    for (const auto &apps : computers) {
        text += "<c c_name='PC" + std::to_string(++c) + "'><m><d>";
        for (const std::string &app : apps) {
            const size_t first = app.find(':');
            const size_t second = app.find(':', first + 1);
            text += "<a a_name=\"" + app.substr(0, first) + "\" a_id=\"" + app.substr(first + 1, second - first - 1) +
                    "\" a_dupes_q=\"" + app.substr(second + 1) + "\"/>";
        }
        text += "</d></m></c>";
    }
    return text + "</installed_apps>";
}

TEST(DataChecks, DuplicatesPerComputerInTheOrderOfFirstAppearance)
{
    struct Case {
        const char *what;
        std::vector<std::vector<std::string>> computers;
        std::vector<std::string> windows;
    };
    const Case cases[] = {
        {"twice on one computer", {{"a1:7:1", "a2:7:1"}}, {"a1,a2"}},
        {"once on each of two computers", {{"a1:7:1"}, {"a2:7:1"}}, {}},
        {"three times and twice",
         {{"b1:9:1", "a1:7:1", "b2:9:1", "a2:7:1", "b3:9:1"}},
         {"b1,b2,b3", "a1,a2"}},
        {"one copy not asked about", {{"a1:7:1", "a2:7:0"}}, {}},
        {"an identifier that looks like a query", {{"x1:7' or '1'='1:1", "x2:7:1"}}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ClientFixture fixture;
        ASSERT_TRUE(fixture.MakeObjects());
        test::FakeMainWindow main(5);
        fixture.client->Program().SetMainWindow(&main);
        ASSERT_TRUE(fixture.client->Data().SearchResultsDOM().LoadXml(Results(c.computers)));
        EXPECT_TRUE(CheckDuplicates(*fixture.client));
        EXPECT_EQ(fixture.dialogs.multipleChoice, c.windows);
        EXPECT_EQ(fixture.dialogs.owners, std::vector<WindowHandle>(c.windows.size(), 5));
    }

    // Each window's choice counts for the identifiers after it: "Always ask about duplicates" puts
    // the question back on every application, "Don't ask about these copies again" takes it off the
    // listed copies only.
    for (const bool alwaysAsk : {true, false}) {
        SCOPED_TRACE(alwaysAsk ? "always ask" : "don't ask again");
        ClientFixture fixture;
        ASSERT_TRUE(fixture.MakeObjects());
        Client &client = *fixture.client;
        ASSERT_TRUE(client.Data().SearchResultsDOM().LoadXml(Results({{"b1:9:1", "a1:7:1", "b2:9:1", "a2:7:0"}})));
        ClientErrorEntry errors(client, ProcedureKind::Routine);
        fixture.dialogs.onMultipleChoice = [&](const xml::NodeList &copies) {
            if (alwaysAsk)
                SetAllAttributes(errors, ".//a", "a_dupes_q", "1", client.Data().SearchResultsDOM());
            else
                SetAllAttributes(errors, copies, "a_dupes_q", "0");
        };
        EXPECT_TRUE(CheckDuplicates(client));
        const std::vector<std::string> expected =
            alwaysAsk ? std::vector<std::string>{"b1,b2", "a1,a2"} : std::vector<std::string>{"b1,b2"};
        EXPECT_EQ(fixture.dialogs.multipleChoice, expected);
    }
}

TEST(DataChecks, ChangedVersionsWhileStillAsked)
{
    ClientFixture fixture;
    ASSERT_TRUE(fixture.MakeObjects());
    Client &client = *fixture.client;
    ASSERT_TRUE(client.Data().SearchResultsDOM().LoadXml(
        "<installed_apps><c c_name='PC1'><m><d>"
        "<a a_name='new' v_id='12' a_previous_v_id='' a_update_q='1'/>"
        "<a a_name='same' v_id='12' a_previous_v_id='12' a_update_q='1'/>"
        "<a a_name='lost' v_id='-1' a_previous_v_id='12' a_update_q='1'/>"
        "<a a_name='changed' v_id='12' a_previous_v_id='-1' a_update_q='1'/>"
        "<a a_name='not asked' v_id='12' a_previous_v_id='11' a_update_q='0'/>"
        "<a a_name='later' v_id='13' a_previous_v_id='12' a_update_q='1'/>"
        "</d></m></c></installed_apps>"));
    EXPECT_TRUE(CheckUpdates(client));
    EXPECT_EQ(fixture.dialogs.updateApp, (std::vector<std::string>{"lost", "changed", "later"}));

    // The window's choice clears the question on every application: the rest of the list is skipped.
    fixture.dialogs.updateApp.clear();
    ClientErrorEntry errors(client, ProcedureKind::Routine);
    fixture.dialogs.onUpdateApp = [&](const xml::Node &) {
        SetAllAttributes(errors, ".//a", "a_update_q", "0", client.Data().SearchResultsDOM());
    };
    SetAllAttributes(errors, ".//a", "a_update_q", "1", client.Data().SearchResultsDOM());
    EXPECT_TRUE(CheckUpdates(client));
    EXPECT_EQ(fixture.dialogs.updateApp, std::vector<std::string>{"lost"});
}

TEST(DataChecks, AttributesSetOnTheSelectionOrOnValuesCompared)
{
    ClientFixture fixture;
    ASSERT_TRUE(fixture.MakeObjects());
    xml::Document &results = fixture.client->Data().SearchResultsDOM();
    ASSERT_TRUE(results.LoadXml(Results({{"a1:7:0", "a2:8:0"}, {"b1:7:0"}})));
    ClientErrorEntry errors(*fixture.client, ProcedureKind::Routine);
    SetAllAttributes(errors, ".//c[@c_name='PC1']//a", "a_dupes_q", "1", results);
    EXPECT_EQ(results.SelectNodes(".//a[@a_dupes_q='1']").size(), 2u);
    SetAllAttributes(errors, SelectWhere(results.DocumentElement(), ".//a", {{"a_id", "7"}}), "a_manage", "1");
    EXPECT_EQ(results.SelectNodes(".//a[@a_manage='1']").size(), 2u);
    EXPECT_TRUE(SelectWhere(results.DocumentElement(), ".//a", {{"a_id", "7' or '1'='1"}}).empty());
    SetAllAttributes(errors, ".//nothing", "x", "1", results);
    EXPECT_EQ(fixture.client->Program().ErrorLog(), nullptr);

    xml::Document empty;
    SetAllAttributes(errors, ".//a", "x", "1", empty);
    EXPECT_NE(fixture.client->Program().ErrorLog(), nullptr) << "no root is reported";
}

TEST(DataChecks, LastDatabaseUpdate)
{
    struct Case {
        const char *root;
        const char *date;
    };
    const Case cases[] = {
        {"<kst_applicationdata created='2026-03-01 10:00:00'/>", "2026-03-01 10:00:00"},
        {"<kst_applicationdata created='2026-03-01'/>", "2026-03-01 00:00:00"},
        {"<kst_applicationdata created=''/>", "n/a"},
        {"<kst_applicationdata/>", "n/a"},
    };
    for (const auto &c : cases) {
        // Loaded as a view loads a document, and as the start-up loads the application data.
        for (const bool keptText : {false, true}) {
            SCOPED_TRACE(std::string(c.root) + (keptText ? ", text kept" : ""));
            ClientFixture fixture;
            ASSERT_TRUE(fixture.MakeObjects());
            xml::Document &data = fixture.client->Data().AppDataDOM();
            ASSERT_TRUE(keptText ? data.LoadKeepingText(c.root) : data.LoadXml(c.root));
            EXPECT_EQ(LastDatabaseUpdate(*fixture.client), c.date);
        }
    }
}

// The application data is read from its store again whenever the file or the document changed,
// packed or not: a rewrite of the same length within the same moment included.
TEST(ApplicationData, LoadedAgainWhenItsFileOrItsDocumentChanged)
{
    for (const bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "packed" : "plain");
        ClientFixture fixture;
        ASSERT_TRUE(fixture.MakeObjects());
        DataStores &data = fixture.client->Data();
        kstData::Store &store = data.AppDataStore();
        store.SetXMLRoot("kst_applicationdata");
        store.SetEncrypt(packed);
        store.SetCompress(packed);
        store.SetDataFile(fixture.tmp.Folder("Data") + "/appdata");
        const auto id = [&] { return data.AppDataDOM().SelectSingleNode("//a").GetAttribute("a_id").value_or("-"); };

        ASSERT_TRUE(store.WriteData("<kst_applicationdata><a a_id='1'/></kst_applicationdata>"));
        ASSERT_TRUE(data.LoadApplicationData());
        EXPECT_EQ(id(), "1");
        ASSERT_TRUE(data.LoadApplicationData());
        EXPECT_EQ(id(), "1");

        for (const char *next : {"2", "3", "4"}) {
            ASSERT_TRUE(store.WriteData("<kst_applicationdata><a a_id='" + std::string(next) + "'/></kst_applicationdata>"));
            ASSERT_TRUE(data.LoadApplicationData());
            EXPECT_EQ(id(), next);
        }

        data.AppDataDOM().SelectSingleNode("//a").SetAttribute("a_id", "9");
        ASSERT_TRUE(data.LoadApplicationData());
        EXPECT_EQ(id(), "4") << "a changed document is loaded from its file again";

        ASSERT_TRUE(store.WriteData("<kst_applicationdata><a"));
        EXPECT_FALSE(data.LoadApplicationData());
    }
}

// Regression: a data file with a document type declaration loaded, and the first read of what it
// declared expanded it: 100 KB of application or game data gave a gigabyte. The stores' files are
// refused as they load, packed or not, and the document keeps nothing of them.
TEST(DataFiles, ADocumentTypeDeclarationIsRefusedAsTheyLoad)
{
    using testsupport::Laughs;
    for (const bool packed : {false, true}) {
        for (const bool applicationData : {true, false}) {
            SCOPED_TRACE(std::string(applicationData ? "application data" : "game data") + (packed ? ", packed" : ""));
            ClientFixture fixture;
            ASSERT_TRUE(fixture.MakeObjects());
            DataStores &data = fixture.client->Data();
            kstData::Store &store = applicationData ? data.AppDataStore() : data.GameDataStore();
            const std::string root = applicationData ? "kst_applicationdata" : "kst_gamedata";
            store.SetXMLRoot(root);
            store.SetEncrypt(packed);
            store.SetCompress(packed);
            store.SetDataFile(fixture.tmp.Folder("Data") + "/" + root);
            ASSERT_TRUE(store.WriteData(testsupport::LaughsDeclaration(root, Laughs::Wide) + "<" + root + "><a a_id=\"" +
                                        testsupport::LaughsReferences(1000) + "\">" + testsupport::LaughsReferences(1000) +
                                        "</a></" + root + ">"));
            const testsupport::BoundedRun run = testsupport::WithMemoryLimit(rlim_t{1} << 30, [&] {
                const bool loaded = applicationData ? data.LoadApplicationData() : data.LoadUserData(false);
                xml::Document &document = applicationData ? data.AppDataDOM() : data.UserDataDOM();
                const xml::Node a = document.SelectSingleNode("//a");
                return std::string(loaded ? "loaded" : "refused") + ", a_id of " +
                       std::to_string(a ? a.GetAttribute("a_id").value_or("").size() : 0) + " bytes, text of " +
                       std::to_string(a ? a.Text().size() : 0) + " bytes";
            });
            EXPECT_EQ(run.said, "refused, a_id of 0 bytes, text of 0 bytes");
            testsupport::ExpectGrownBelowKiB(run, 64 * 1024);
        }
    }
}

} // namespace
} // namespace Kestrune
