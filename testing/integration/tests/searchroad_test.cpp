// The client's search road across the component libraries: the application data fetched from the
// server and stored, a fixture game found, identified and filtered, its patches merged and the
// game data written with its view header. Each library has its own tests; this one checks that
// the documents one of them writes are the ones the next one reads.
#include "brcLocator/compare.h"
#include "brcLocator/filter.h"
#include "brcLocator/search.h"
#include "codec/keysource.h"
#include "files/environment.h"
#include "kstConfig/settings.h"
#include "loop/loop.h"
#include "kstData/patches.h"
#include "kstData/ratings.h"
#include "kstData/store.h"
#include "kstSOAP/soap.h"
#include "qvxTransfer/http.h"
#include "testserver/testserver.h"
#include "testsupport/pebuilder.h"
#include "testsupport/scopedenv.h"
#include "testsupport/tempdir.h"
#include "testsupport/xmltext.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using testsupport::LoadedXml;
using testsupport::TempDir;

std::shared_ptr<codec::KeySource> Keys()
{
    codec::Key key{};
    for (size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<uint8_t>(i * 5 + 1);
    return std::make_shared<codec::FixedKeySource>(key);
}

std::string Attr(const xml::Node &node, std::string_view name)
{
    return node.GetAttribute(name).value_or("(none)");
}

// Records how a transfer ended.
class TransferRecorder : public qvxTransfer::HTTPEvents {
public:
    void Stopped(qvxTransfer::Status status, qvxTransfer::Currency, qvxTransfer::Currency, qvxTransfer::Currency,
                 qvxTransfer::Currency) override
    {
        stopped = status;
    }
    void Error(int32_t number, const std::string &message, const std::string &) override
    {
        errors.push_back(std::to_string(number) + " " + message);
    }
    std::optional<qvxTransfer::Status> stopped;
    std::vector<std::string> errors;
};

class SearchRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_settings = std::make_unique<kstConfig::Settings>();
        m_soap.SetWSDL_URL(m_server.Url("/Soap/kstRope.wsdl"));
        m_soap.SetSOAPTimeout(m_settings->ConnectionSOAPTimeout());
        m_soap.SetEncrypt(true);
        m_dataFolder = m_temp.Folder("Data");
        FetchApplicationData();
    }

    // The road of a data update: the header from the service, the file from the URL it names,
    // read through the store with the header's flags.
    void FetchApplicationData()
    {
        const xml::Document header = LoadedXml(m_soap.GetApplicationData(false));
        const xml::Node headerRoot = header.DocumentElement();
        ASSERT_EQ(Attr(headerRoot, "ignore_data"), "1") << header.Xml();

        const std::string appDataFile = m_dataFolder + "/appdata.ks";
        TransferRecorder transfer;
        qvxTransfer::HTTP http(&transfer);
        http.SetOverwrite(true);
        http.SetAutoResume(true);
        http.StartTransfer(m_server.Url(Attr(headerRoot, "url")), appDataFile);
        ASSERT_EQ(transfer.stopped, qvxTransfer::Status::Complete) << ::testing::PrintToString(transfer.errors);

        m_appStore.SetXMLRoot("kst_applicationdata");
        m_appStore.SetEncrypt(Attr(headerRoot, "encrypted") == "1");
        m_appStore.SetCompress(Attr(headerRoot, "compressed") == "1");
        m_appStore.SetDataFile(appDataFile);
        m_appData = m_appStore.ReadData();
        m_appDom = LoadedXml(m_appData);
        ASSERT_EQ(m_appDom.DocumentElement().NodeName(), "kst_applicationdata");
        EXPECT_EQ(Attr(m_appDom.DocumentElement(), "created"), Attr(headerRoot, "created"));
    }

    files::Environment Drives()
    {
        files::Environment environment;
        environment.drives = "c:=" + m_temp.Folder("c") + ";";
        environment.mountTable = m_temp.Write("mounts", "/dev/fixture-root / ext4 rw 0 0\n");
        environment.sysBlock = m_temp.Folder("sys");
        return environment;
    }

    // The search options of one application type, as the client narrows them for a data view
    // (6 includes the driver rows).
    std::string OptionsOfType(const std::string &type, int view)
    {
        xml::Document document = LoadedXml(m_settings->SearchOptions());
        for (xml::Node row : document.DocumentElement().SelectNodes(".//s")) {
            if (view == 6)
                row.SetAttribute("s_include", Attr(row, "s_a_type") == "5" || Attr(row, "s_a_type") == "6" ? "1" : "0");
            if (Attr(row, "s_a_type") != type)
                row.ParentNode().RemoveChild(row);
        }
        EXPECT_TRUE(document.SelectSingleNode("//s[@s_include='1']")) << document.Xml();
        return document.DocumentElement().Xml();
    }

    // A game installed below C:\Games as the given version: every file of it named and sized so.
    void InstallGame(const xml::Node &game, const xml::Node &version)
    {
        for (const xml::Node &file : version.SelectNodes(".//f")) {
            std::string content(64, 'x');
            for (const xml::Node &property : file.SelectNodes(".//p"))
                if (Attr(property, "p_type") == "2")
                    content.assign(std::stoul(Attr(property, "p_value")), 'x');
            m_temp.Write("c/Games/" + Attr(game, "a_name") + "/" + Attr(file, "f_relpath") + "/" + Attr(file, "f_name"),
                         content);
        }
        m_settings->SetSearchPath("C:\\Games");
    }

    // One search type: search, compare and filter, as the main window chains them.
    std::string Identify(const std::string &searchList, bool refresh, bool subFolders, const std::string &userData,
                         const std::string &options)
    {
        m_search.SetProcessInline(true);
        m_search.SetAutoFileTypes(true);
        m_search.SetSubFolders(subFolders);
        const std::string searchData = m_search.Start(searchList, m_appData, refresh, "");
        EXPECT_TRUE(LoadedXml(searchData).SelectSingleNode("//f")) << searchData;
        m_compare.SetProcessInline(true);
        const std::string matches = m_compare.Start(searchData, m_appData, userData, options);
        m_filter.SetProcessInline(true);
        const std::string installed = m_filter.Start(matches, userData, 255);
        EXPECT_FALSE(LoadedXml(installed).SelectSingleNode("//event[@type='1']")) << installed;
        return installed;
    }

    // The installed data's one application is the given version, managed.
    static void ExpectIdentified(const std::string &installed, const xml::Node &application, const xml::Node &version)
    {
        const xml::NodeList apps = LoadedXml(installed).SelectNodes("//a");
        ASSERT_EQ(apps.size(), 1u) << installed;
        EXPECT_EQ(Attr(apps[0], "a_id"), Attr(application, "a_id"));
        EXPECT_EQ(Attr(apps[0], "v_id"), Attr(version, "v_id")) << installed;
        EXPECT_EQ(Attr(apps[0], "v_seq"), Attr(version, "v_seq")) << installed;
        EXPECT_EQ(Attr(apps[0], "a_manage"), "1") << installed;
    }

    // Patches merged as the saving of results does it; the one update applies to the installed version.
    std::string MergePatches(const std::string &installed)
    {
        const std::string patchData = m_soap.GetPatchData(installed, 10);
        std::vector<std::string> skipped;
        const std::string merged = m_patches.AddPatches(installed, patchData, true, &skipped);
        EXPECT_TRUE(skipped.empty()) << ::testing::PrintToString(skipped);
        const xml::Document mergedDom = LoadedXml(merged);
        const xml::Node update = mergedDom.SelectSingleNode("//a/u");
        EXPECT_TRUE(update) << patchData << "\n" << merged;
        EXPECT_EQ(Attr(update, "u_status"), "cur");
        EXPECT_EQ(Attr(update, "u_filesize_txt"), "1.05 MB");
        EXPECT_EQ(mergedDom.SelectNodes("//a/l").size(), 1u);
        EXPECT_EQ(m_patches.CountPatches(merged), 1);
        return merged;
    }

    // A store of installed data with its view, empty before the first search.
    std::unique_ptr<kstData::Store> InstalledStore(const std::string &root, const std::string &file,
                                                   const std::string &view)
    {
        auto store = std::make_unique<kstData::Store>(Keys());
        store->SetXMLRoot(root);
        store->SetDataFile(m_dataFolder + "/" + file);
        store->SetXSLTFile(view);
        return store;
    }

    TempDir m_temp{"kestrune-integration"};
    // Settings of this test alone; every member below sees them.
    testsupport::ScopedEnv m_home{"KESTRUNE_HOME", m_temp.Folder("home")};
    std::unique_ptr<kstConfig::Settings> m_settings;
    testserver::TestServer m_server{testserver::ServerOptions{0, nullptr, Keys()}};
    kstSOAP::SOAP m_soap{kstSOAP::Environment{Keys(), {}, {}}};
    std::string m_dataFolder;
    kstData::Store m_appStore{Keys()};
    std::string m_appData;
    xml::Document m_appDom;
    brcLocator::Search m_search{Drives()};
    brcLocator::Compare m_compare{Drives()};
    brcLocator::Filter m_filter;
    kstData::Patches m_patches;
};

TEST_F(SearchRoad, GameIsIdentifiedPatchedStoredAndRefreshed)
{
    const xml::Node game = m_appDom.SelectSingleNode("//a[@a_type='2']");
    ASSERT_TRUE(game);
    const xml::Node version = game.SelectSingleNode("./v");
    InstallGame(game, version);

    const auto gameStore = InstalledStore("kst_gamedata", "gamedata.xml", "MyGames.xslt");
    const std::string userData = gameStore->ReadData();
    const std::string options = OptionsOfType("2", 5);
    const std::string installed = Identify(m_settings->SearchPath(), false, true, userData, options);
    EXPECT_EQ(LoadedXml(installed).DocumentElement().NodeName(), "kst_gamedata");
    ExpectIdentified(installed, game, version);

    const std::string merged = MergePatches(installed);
    ASSERT_TRUE(gameStore->WriteData(merged));
    const std::string written = TempDir::ReadFile(m_dataFolder + "/gamedata.xml");
    EXPECT_TRUE(written.starts_with("<?xml-stylesheet type=\"text/xsl\" href=\"MyGames.xslt\"?>")) << written;
    const std::string stored = gameStore->ReadData();
    const xml::Document readBack = LoadedXml(stored);
    EXPECT_EQ(readBack.DocumentElement().NodeName(), "kst_gamedata");
    EXPECT_EQ(Attr(readBack.SelectSingleNode("//a/u"), "u_status"), "cur");
    EXPECT_EQ(m_patches.CountPatches(readBack.DocumentElement().Xml()), 1);

    // The patch refresh after a data update: the stored document, header and all, goes to the server.
    xml::Document userDom = LoadedXml(stored);
    const std::string refreshedPatches = m_soap.GetPatchData(userDom.Xml(), 10);
    userDom = LoadedXml(m_patches.AddPatches(userDom.DocumentElement().Xml(), refreshedPatches, true));
    EXPECT_EQ(m_patches.CountPatches(userDom.DocumentElement().Xml()), 1);
    ASSERT_TRUE(gameStore->WriteData(userDom.Xml()));
    const std::string rewritten = TempDir::ReadFile(m_dataFolder + "/gamedata.xml");
    EXPECT_EQ(rewritten, written);

    // A refresh walks the stored installations again and finds the same version.
    const std::string refreshed = Identify(stored, true, true, stored, options);
    ExpectIdentified(refreshed, game, version);
    EXPECT_EQ(Attr(LoadedXml(refreshed).SelectSingleNode("//a"), "a_previous_v_id"), Attr(version, "v_id"));

    // The game patched to its next version: a refresh tells the change, and the patch no longer applies.
    const xml::Node next = version.NextSibling();
    ASSERT_TRUE(next);
    InstallGame(game, next);
    const std::string changed = Identify(stored, true, true, stored, options);
    ExpectIdentified(changed, game, next);
    EXPECT_EQ(Attr(LoadedXml(changed).SelectSingleNode("//a"), "a_previous_v_id"), Attr(version, "v_id"));
    const std::string changedMerged = m_patches.AddPatches(changed, m_soap.GetPatchData(changed, 10), true);
    EXPECT_EQ(Attr(LoadedXml(changedMerged).SelectSingleNode("//a/u"), "u_status"), "old");
    EXPECT_EQ(m_patches.CountPatches(changedMerged), 0);
}

TEST_F(SearchRoad, DriverIsIdentifiedBySizeAndRated)
{
    // The display driver's file in the system folder, of the data's first version of the driver.
    const xml::Node driver = m_appDom.SelectSingleNode("//a[@a_type='5']");
    ASSERT_TRUE(driver);
    const xml::Node version = driver.SelectSingleNode("./v");
    const xml::Node file = version.SelectSingleNode(".//f");
    const xml::Node property = file.SelectSingleNode(".//p[@p_type='2']");
    ASSERT_TRUE(property) << file.Xml();
    m_temp.Write("c/Windows/System32/" + Attr(file, "f_name"), std::string(std::stoul(Attr(property, "p_value")), 'k'));

    const auto driverStore = InstalledStore("kst_driverdata", "driverdata.xml", "MyDrivers.xslt");
    const std::string userData = driverStore->ReadData();
    const std::string installed = Identify("C:\\Windows\\System32\\" + Attr(file, "f_name"), false, false, userData,
                                           OptionsOfType("5", 6));
    EXPECT_EQ(LoadedXml(installed).DocumentElement().NodeName(), "kst_driverdata");
    ExpectIdentified(installed, driver, version);

    const std::string merged = MergePatches(installed);
    xml::Document working = LoadedXml(merged);
    xml::Node data = working.DocumentElement();
    kstData::Ratings ratings;
    EXPECT_EQ(ratings.AddRatings(data, m_soap.GetRatingData(merged, 10)), 1);
    const xml::Node score = data.SelectSingleNode("//a/r/rs");
    ASSERT_TRUE(score) << data.Xml();
    EXPECT_EQ(Attr(score, "rs_status"), "cur");
    EXPECT_EQ(Attr(score, "rs_percent"), "70");
    EXPECT_EQ(Attr(score, "rs_highest"), "1");
    data.SetAttribute("graphics_card", "Lumen 3D");

    ASSERT_TRUE(driverStore->WriteData(data.Xml()));
    const std::string written = TempDir::ReadFile(m_dataFolder + "/driverdata.xml");
    EXPECT_TRUE(written.starts_with("<?xml-stylesheet type=\"text/xsl\" href=\"MyDrivers.xslt\"?>")) << written;
    const xml::Document readBack = LoadedXml(driverStore->ReadData());
    EXPECT_EQ(Attr(readBack.DocumentElement(), "graphics_card"), "Lumen 3D");
    EXPECT_EQ(ratings.CountRatings(readBack.DocumentElement().Xml()), 1);
    EXPECT_EQ(m_patches.CountPatches(readBack.DocumentElement().Xml()), 1);
}

// The client's check of its own version: it searches its program folder for itself with the client
// data as the application data, inline, and compares the version found with the latest one.
TEST_F(SearchRoad, ClientFindsItsOwnVersionInItsProgramFolder)
{
    const xml::Document clientData = LoadedXml(m_soap.GetKestruneData(true));
    const xml::Node version = clientData.SelectSingleNode("//a[@a_type='1']/v");
    ASSERT_TRUE(version) << clientData.Xml();
    // The client data describe the client as built: any program of this build carries its version.
    std::ifstream running("/proc/self/exe", std::ios::binary);
    const std::string program((std::istreambuf_iterator<char>(running)), std::istreambuf_iterator<char>());
    for (const xml::Node &file : version.SelectNodes(".//f"))
        m_temp.Write("c/Program/Kestrune/" + Attr(file, "f_name"), program);
    const std::string options = "<kst_searchoptions><s s_a_type=\"1\" s_a_name=\"Kestrune\" s_e_type=\"1\" "
                                "s_e_name=\"Kestrune\" s_include=\"1\" s_progress_bar=\"0\" s_message=\"0\" "
                                "s_processed=\"0\"/></kst_searchoptions>";

    brcLocator::Search search(Drives());
    brcLocator::Compare compare(Drives());
    brcLocator::Filter filter;
    search.SetEnableFeedback(false);
    search.SetProcessInline(true);
    compare.SetEnableFeedback(false);
    compare.SetProcessInline(true);
    filter.SetEnableFeedback(false);
    filter.SetProcessInline(true);
    const std::string searchData = search.Start("C:\\Program\\Kestrune", clientData.Xml(), false, "*");
    const std::string installed =
        filter.Start(compare.Start(searchData, clientData.Xml(), "<installed_apps/>", options), "<installed_apps/>", 255);
    const xml::Document installedDom = LoadedXml(installed);
    EXPECT_EQ(installedDom.DocumentElement().NodeName(), "installed_apps");
    const xml::Node self = installedDom.SelectSingleNode("//a");
    ASSERT_TRUE(self) << installed;
    EXPECT_EQ(Attr(self, "v_seq"), Attr(version, "v_seq")) << installed;
}

// The main window's chain: each job runs from its timer and the next one starts inside the final
// StatusUpdate of the one before, with the text that event hands over.
class Chain : public brcLocator::SearchEvents, public brcLocator::CompareEvents, public brcLocator::FilterEvents {
public:
    using brcLocator::CompareEvents::StatusUpdate;
    using brcLocator::FilterEvents::StatusUpdate;
    using brcLocator::SearchEvents::StatusUpdate;

    Chain(brcLocator::Compare &compare, brcLocator::Filter &filter, std::string appData, std::string userData,
          std::string options)
        : m_compare(compare), m_filter(filter), m_appData(std::move(appData)), m_userData(std::move(userData)),
          m_options(std::move(options))
    {
    }
    // Search: on to the compare.
    void StatusUpdate(brcLocator::JobStatus status, int32_t, int32_t, int32_t, int32_t,
                      const std::string &fileList) override
    {
        if (status == brcLocator::JobStatus::Complete)
            m_compare.Start(fileList, m_appData, m_userData, m_options);
        else if (status == brcLocator::JobStatus::Cancelled)
            stopped = true;
    }
    // Compare: on to the filter.
    void StatusUpdate(brcLocator::JobStatus status, int32_t, int32_t, int32_t, const std::string &matchXml) override
    {
        if (status == brcLocator::JobStatus::Complete)
            m_filter.Start(matchXml, m_userData, 255);
        else if (status == brcLocator::JobStatus::Cancelled)
            stopped = true;
    }
    // Filter: the installed data of the type.
    void StatusUpdate(brcLocator::JobStatus status, int32_t, int32_t, const std::string &matchXml) override
    {
        if (status == brcLocator::JobStatus::Complete)
            installed = matchXml;
        if (status == brcLocator::JobStatus::Complete || status == brcLocator::JobStatus::Cancelled)
            stopped = true;
    }

    std::string installed;
    bool stopped = false;

private:
    brcLocator::Compare &m_compare;
    brcLocator::Filter &m_filter;
    std::string m_appData;
    std::string m_userData;
    std::string m_options;
};

TEST_F(SearchRoad, TimerRoadChainsTheJobsThroughTheirFinalEvents)
{
    const xml::Node game = m_appDom.SelectSingleNode("//a[@a_type='2']");
    ASSERT_TRUE(game);
    const xml::Node version = game.SelectSingleNode("./v");
    InstallGame(game, version);

    // Time moves only when the loop would wait for a timer.
    loop::Clock::time_point now{};
    loop::PlainLoop plain([&] { return now; }, [&](loop::Clock::time_point due) { now = due; });
    loop::Install(&plain);
    {
        brcLocator::Search search(Drives());
        brcLocator::Compare compare(Drives());
        brcLocator::Filter filter;
        const auto gameStore = InstalledStore("kst_gamedata", "gamedata.xml", "MyGames.xslt");
        Chain chain(compare, filter, m_appData, gameStore->ReadData(), OptionsOfType("2", 5));
        search.SetEvents(&chain);
        compare.SetEvents(&chain);
        filter.SetEvents(&chain);
        search.SetProcessInline(false);
        search.SetEnableFeedback(true);
        search.SetAutoFileTypes(true);
        search.SetSubFolders(true);
        search.SetSearchCounter(true);
        compare.SetEnableFeedback(true);
        filter.SetEnableFeedback(true);
        EXPECT_EQ(search.Start(m_settings->SearchPath(), m_appData, false, ""), "");
        EXPECT_TRUE(plain.RunUntil([&] { return chain.stopped; }));
        ExpectIdentified(chain.installed, game, version);
        EXPECT_EQ(filter.Status(), brcLocator::JobStatus::Complete);
    }
    loop::Install(nullptr);
}

} // namespace
