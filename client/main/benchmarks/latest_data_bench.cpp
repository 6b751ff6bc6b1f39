// GET LATEST DATA of a large application database and the save of a search's results over many
// installations, through the main window's data update and save, against test server processes
// beside this program (so that the memory measured is the client's alone):
//   main_latest_bench --collection FOLDER
// FOLDER is what kestrune-collection wrote. The client first gets the collection's application
// data dated earlier, from one server, as a client holds it after an earlier update; then the
// data as the collection has it, from a second server: the download, the reload and the patch
// refresh of the game store, which holds the collection's installations (its truth). Then the
// save of a games search whose results are those installations, with the collection's patch
// entries. Prints the time to the start of the patch refresh, the whole update's time, the longest
// stretch in which the thread did not turn its message loop (in the whole update, and in the patch
// refresh), the client's memory (resident before and after, peak during), and the same for the
// save. Ends with 1 when the update or the save did not end as it should.
#include "serverprocess.h"
#include "timingloop.h"
#include "../tests/runhost.h"
#include "services/testsupport/sessionfixture.h"

#include "main/dataupdate.h"
#include "main/mainshell.h"
#include "main/searchrun.h"
#include "services/basdata.h"

#include "collection/collection.h"
#include "kstConfig/settings.h"
#include "kstData/store.h"
#include "testsupport/scopedenv.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>

using namespace Kestrune;
using bench::Clock;

namespace {

// A value of /proc/self/status in MiB ("VmRSS", "VmHWM").
double StatusMiB(const char *field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field) && line.size() > std::strlen(field) && line[std::strlen(field)] == ':')
            return std::atof(line.c_str() + std::strlen(field) + 1) / 1024.0;
    }
    return 0;
}

// From here on, VmHWM counts from the memory held now.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double Seconds(Clock::duration span) { return std::chrono::duration<double>(span).count(); }
double Ms(Clock::duration span) { return std::chrono::duration<double, std::milli>(span).count(); }

// The game data of the truth's installations, each managed, at its version, in its own folder.
std::string GameData(const std::vector<collection::Installation> &truth, const std::string &applicationData)
{
    xml::Document applications;
    applications.LoadCompactXml(applicationData);
    std::map<std::string, std::string> sequence;
    for (const xml::Node &version : applications.SelectNodes("//v"))
        sequence[version.GetAttribute("v_id").value_or("")] = version.GetAttribute("v_seq").value_or("");
    xml::Document games;
    games.LoadXml("<kst_gamedata update_q_all=\"1\"><c c_id=\"1\" c_name=\"HOST\" c_text=\"HOST\" c_local=\"1\">"
                  "<m m_id=\"1\" m_name=\"C:\" m_text=\"C:\" m_type=\"3\"/></c></kst_gamedata>");
    xml::Node drive = games.SelectSingleNode("//m");
    int number = 0;
    for (const collection::Installation &installation : truth) {
        const std::string version = std::to_string(installation.versionId);
        xml::Node folder = drive.AppendChild(games.CreateElement("d"));
        folder.SetAttribute("d_id", std::to_string(++number));
        folder.SetAttribute("d_text", installation.folder.substr(2));
        xml::Node a = folder.AppendChild(games.CreateElement("a"));
        for (const auto &[name, value] :
             {std::pair<const char *, std::string>{"a_id", std::to_string(installation.appId)},
              {"a_name", installation.appName}, {"a_type", "2"}, {"a_manage", "1"}, {"a_dupes_q", "1"},
              {"a_update_q", "1"}, {"a_previous_v_id", version}, {"v_id", version},
              {"v_name", installation.versionName}, {"v_seq", sequence[version]}, {"v_cid", "0"}})
            a.SetAttribute(name, value);
    }
    return games.DocumentElement().Xml();
}

// The collection's server folder with the application data dated `created`.
void DatedCopy(const std::string &from, const std::string &to, const std::string &created)
{
    std::filesystem::create_directories(to);
    std::string data = testsupport::TempDir::ReadFile(from + "/applicationdata.xml");
    const std::string key = "created=\"";
    const size_t at = data.find(key);
    if (at != std::string::npos)
        data.replace(at + key.size(), data.find('"', at + key.size()) - at - key.size(), created);
    testsupport::TempDir::WriteFile(to + "/applicationdata.xml", data);
    std::filesystem::copy_file(from + "/patchdata.xml", to + "/patchdata.xml");
}

int Usage(const char *program)
{
    std::fprintf(stderr, "usage: %s --collection FOLDER\n", program);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3 || std::strcmp(argv[1], "--collection") != 0)
        return Usage(argv[0]);
    const std::string collectionFolder = argv[2];
    const std::string served = collectionFolder + "/server";
    bench::TimingLoop timing;
    loop::Install(&timing);
    bool right = true;
    {
        testsupport::TempDir work("main-latest-bench");
        DatedCopy(served, work.Path() + "/older", "2000-01-01 00:00:00");
        const std::vector<collection::Installation> truth = collection::ReadTruth(collectionFolder + "/truth.tsv");
        const std::string games = GameData(truth, testsupport::TempDir::ReadFile(served + "/applicationdata.xml"));
        bench::ServerProcess older({"--user", "ann:secret", "--data", work.Path() + "/older", work.Path()});
        bench::ServerProcess newer({"--user", "ann:secret", "--data", served, work.Path()});

        test::SessionFixture session;
        Client &client = *session.client;
        test::SetUpStores(client);
        client.Settings().SetSearchOptions(client.Settings().SearchBuildOptions(true, true, true, false, false));
        client.Data().GameDataStore().WriteData(games);
        const auto logIn = [&](bench::ServerProcess &server) {
            client.Session().SetHost(server.Domain());
            UserLogin(client, "ann", "secret");
            return client.Session().Soap().SessionID() > 0;
        };
        if (!logIn(older)) {
            std::fprintf(stderr, "the test server refused the login\n");
            return 1;
        }

        test::RunHost host(client);
        test::FakeView view;
        view.shown = false; // no message windows: the benchmark answers none
        MainShell shell(host, view);
        shell.Form_Load();

        // The client holds the older data, as a client does that got it earlier.
        shell.Update().GetLatestData(true, false);
        const std::string olderDate = LastDatabaseUpdate(client);
        if (!logIn(newer)) {
            std::fprintf(stderr, "the second test server refused the login\n");
            return 1;
        }

        const auto status = [&](const char *control) {
            std::string text = view.captions[control];
            for (size_t at; (at = text.find("\r\n")) != std::string::npos;)
                text.replace(at, 2, " / ");
            return text;
        };
        Clock::time_point refreshStarts{}, lastTurn{};
        Clock::duration longestInRefresh{};
        timing.where = [&] { return status("lblGetLatest"); };
        timing.onTurn = [&] {
            const auto now = Clock::now();
            if (refreshStarts != Clock::time_point{})
                longestInRefresh = std::max(longestInRefresh, now - lastTurn);
            else if (view.captions["lblGetLatest"].find("Retrieving patch data") != std::string::npos)
                refreshStarts = now;
            lastTurn = now;
        };
        const double before = StatusMiB("VmRSS");
        ResetPeak();
        timing.Reset();
        lastTurn = Clock::now();
        const auto start = Clock::now();
        const bool downloaded = shell.Update().GetLatestData(true, false);
        timing.Mark(); // the stretch after the last turn counts too
        const auto end = Clock::now();
        const bool updated = downloaded && olderDate == "2000-01-01 00:00:00" &&
                             LastDatabaseUpdate(client) != olderDate &&
                             view.captions["lblGetLatest"].ends_with("Update complete") && !shell.fBusy;
        right = right && updated;
        std::printf("latest data, %zu installations: %s; %.3f s to the patch refresh, %.3f s in all; longest "
                    "stretch without a loop turn %.1f ms, from \"%s\" to \"%s\", in the patch refresh %.1f ms; "
                    "resident %.1f MiB before, %.1f MiB after, peak %.1f MiB; \"%s\"\n",
                    truth.size(), updated ? "updated" : "NOT UPDATED",
                    refreshStarts == Clock::time_point{} ? 0.0 : Seconds(refreshStarts - start), Seconds(end - start),
                    Ms(timing.longest), timing.longestFrom.c_str(), timing.longestTo.c_str(), Ms(longestInRefresh),
                    before, StatusMiB("VmRSS"), StatusMiB("VmHWM"), status("lblGetLatest").c_str());

        // The save of a games search whose results are the same installations.
        client.Data().SearchResultsDOM().LoadXml("<kst_searchresults><s s_a_type=\"2\" s_a_name=\"Game\" "
                                                    "s_processed=\"1\">" + games + "</s></kst_searchresults>");
        timing.where = [&] { return status("lblSearchStatus"); };
        timing.onTurn = nullptr;
        shell.fBusy = true;
        ResetPeak();
        timing.Reset();
        const auto saveStart = Clock::now();
        shell.Search().SaveResults();
        timing.Mark();
        xml::Document stored;
        stored.LoadXml(client.Data().GameDataStore().ReadData());
        const bool saved = !shell.fBusy && stored.SelectNodes("//d/a").size() == truth.size();
        right = right && saved;
        std::printf("save, %zu installations: %s; %.3f s; longest stretch without a loop turn %.1f ms, from \"%s\" to "
                    "\"%s\"; peak %.1f MiB; \"%s\"\n",
                    truth.size(), saved ? "stored" : "NOT STORED", Seconds(Clock::now() - saveStart),
                    Ms(timing.longest), timing.longestFrom.c_str(), timing.longestTo.c_str(), StatusMiB("VmHWM"),
                    status("lblSearchStatus").c_str());
        shell.Form_Unload();
    }
    loop::Install(nullptr);
    return right ? 0 : 1;
}
