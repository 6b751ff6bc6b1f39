// The games search over a generated collection: fifty games, one of them installed twice, among
// twenty thousand files, identified against two thousand applications whose files share names
// and whose versions differ only in their files' properties. The main window's whole run over a
// real client and the test server, checked against the collection's truth: every installation at
// its version, nothing else, and each with the patches of its own application; then the refresh
// of what it stored, checked the same way.
#include "runfixture.h"

#include "collection/collection.h"
#include "com/text.h"

#include <gmock/gmock.h>

#include <map>
#include <set>

namespace Kestrune::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::string Attr(const xml::Node &node, std::string_view name) { return node.GetAttribute(name).value_or(""); }

collection::Shape SmallLibrary()
{
    collection::Shape shape;
    shape.seed = 48;
    shape.games = 50;
    shape.files = 20'000;
    shape.applications = 2'000;
    shape.threads = 2;
    return shape;
}

class LargeCollection : public ::testing::Test {
protected:
    LargeCollection()
    {
        loop::Install(&plain);
        Client &c = *session.client;
        session.server->UseDataFolder(folder.Path() + "/out/server");
        kstConfig::Settings &settings = c.Settings();
        settings.SetSearchPath("C:\\Games");
        settings.SetSearchOptions(settings.SearchBuildOptions(true, true, true, false, false)); // games and demos
        SetUpStores(c);
        // The data as an update leaves it: the server's own document in the store.
        c.Data().AppDataStore().WriteData(
            testsupport::TempDir::ReadFile(folder.Path() + "/out/server/applicationdata.xml"));
        c.Data().AppDataDOM().LoadXml(c.Data().AppDataStore().ReadData());
        UserLogin(c, "ann", "secret");
        session.dialogs.errors.clear(); // the login's welcome
        shell.Form_Load();
    }
    ~LargeCollection() override
    {
        shell.Form_Unload();
        loop::Install(nullptr);
    }

    bool RunToEnd()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        plain.RunUntil([&] { return !shell.fBusy || std::chrono::steady_clock::now() > until; });
        return !shell.fBusy;
    }

    xml::Document Load(const std::string &text)
    {
        xml::Document document;
        EXPECT_TRUE(document.LoadXml(text));
        return document;
    }

    // The stored game data hold every installation of the truth at its version, with the updates
    // of its own application that fit its country version, and nothing else. Returns each stored
    // installation as its folder, application and version.
    std::vector<std::string> ExpectTheTruthStored()
    {
        const std::vector<collection::Installation> truth = collection::ReadTruth(folder.Path() + "/out/truth.tsv");
        EXPECT_EQ(truth.size(), 51u);
        const xml::Document games = Load(session.client->Data().GameDataStore().ReadData());
        std::map<std::string, xml::Node> found; // by the folder, in lower case
        std::vector<std::string> stored;
        for (const xml::Node &a : games.SelectNodes("//a")) {
            const xml::Node folder = a.ParentNode(), drive = folder.ParentNode();
            EXPECT_EQ(Attr(drive.ParentNode(), "c_local"), "1");
            EXPECT_TRUE(found.emplace(com::Lower(Attr(drive, "m_text") + Attr(folder, "d_text")), a).second)
                << "two applications in " << Attr(folder, "d_text");
            stored.push_back(Attr(drive, "m_text") + Attr(folder, "d_text") + " " + Attr(a, "a_id") + " " +
                             Attr(a, "v_id"));
        }
        const xml::Document data = Load(testsupport::TempDir::ReadFile(folder.Path() + "/out/server/applicationdata.xml"));
        const xml::Document patches = Load(testsupport::TempDir::ReadFile(folder.Path() + "/out/server/patchdata.xml"));
        for (const collection::Installation &installed : truth) {
            SCOPED_TRACE(installed.folder + " " + installed.appName + " " + installed.versionName);
            const auto at = found.find(com::Lower(installed.folder));
            if (at == found.end()) {
                ADD_FAILURE() << "not found";
                continue;
            }
            const xml::Node a = at->second;
            EXPECT_EQ(Attr(a, "a_id"), std::to_string(installed.appId));
            EXPECT_EQ(Attr(a, "v_id"), std::to_string(installed.versionId));
            EXPECT_EQ(Attr(a, "v_name"), installed.versionName);

            const std::string country =
                Attr(data.SelectSingleNode("//v[@v_id='" + std::to_string(installed.versionId) + "']"), "v_cid");
            std::set<std::string> expected, updates;
            for (const xml::Node &u : patches.SelectNodes("//a[@a_id='" + std::to_string(installed.appId) + "']/u")) {
                const std::string cid = Attr(u, "u_cid");
                if (cid.empty() || cid == "0" || cid == country)
                    expected.insert(Attr(u, "u_id"));
            }
            for (const xml::Node &u : a.SelectNodes("u"))
                updates.insert(Attr(u, "u_id"));
            EXPECT_EQ(updates, expected);
        }
        EXPECT_EQ(found.size(), truth.size()) << "installations found beyond the truth";
        return stored;
    }

    loop::PlainLoop plain;
    testsupport::TempDir folder{"large-collection"};
    collection::Summary made = collection::Generate(folder.Path() + "/out", SmallLibrary());
    testsupport::ScopedEnv drives{"KESTRUNE_DRIVES", "c:=" + folder.Path() + "/out/c"};
    SessionFixture session;
    RunHost host{*session.client};
    RunView view;
    MainShell shell{host, view};
};

TEST_F(LargeCollection, TheGamesSearchAndItsRefreshFindEveryInstallationAtItsVersionWithItsOwnPatches)
{
    shell.Search().butGamesSearch_Click();
    ASSERT_TRUE(RunToEnd());
    const std::vector<std::string> searched = ExpectTheTruthStored();

    // The game installed twice was offered once in the multiple-installations window; the run
    // showed no event, only its summary.
    std::map<std::string, int> copies;
    for (const collection::Installation &installed : collection::ReadTruth(folder.Path() + "/out/truth.tsv"))
        ++copies[installed.appName];
    std::vector<std::string> twice;
    for (const auto &[name, count] : copies) {
        if (count == 2)
            twice.push_back(name + "," + name);
    }
    EXPECT_THAT(session.dialogs.multipleChoice, ::testing::UnorderedElementsAreArray(twice));
    ASSERT_FALSE(session.dialogs.generic.empty());
    EXPECT_THAT(session.dialogs.generic.back(), ::testing::StartsWith("There were 51 Games found in this search"));
    EXPECT_EQ(session.dialogs.generic.size(), 1u) << session.dialogs.generic.front();
    EXPECT_THAT(session.dialogs.errors, IsEmpty());

    // Nothing changed on the drive: the refresh finds every installation where the search did.
    session.dialogs.generic.clear();
    shell.Search().butGamesRefresh_Click();
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(ExpectTheTruthStored(), searched);
    ASSERT_EQ(session.dialogs.generic.size(), 1u);
    EXPECT_THAT(session.dialogs.generic.back(), ::testing::StartsWith("There were 51 Games found in this search"));
    EXPECT_THAT(session.dialogs.errors, IsEmpty());
}

} // namespace
} // namespace Kestrune::test
