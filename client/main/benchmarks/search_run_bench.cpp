// A games search of the main window, the whole road from the search button through the stored
// results (search, compare, filter, the patch requests to a loopback test server, the game store
// written), timed inside the process. Two machines:
//   main_search_bench [runs]
//       the search walk benchmark's shape (100 game folders, each with 99 sub-folders, 10 files in
//       every folder: 100,000 files, made under $TMPDIR or /tmp) with the sample application data;
//   main_search_bench --collection FOLDER [--search 'C:\Games'] [runs]
//       a collection that kestrune-collection wrote: its drive C:, its application data in the
//       client's store, its patch entries on a test server of its own (kestrune-testserver beside
//       this program, so that the memory measured is the client's), the search folder C:\Games
//       unless given; every installation stored is checked against the collection's truth.
//   main_search_bench --collection FOLDER [--search 'C:\Games'] --refresh|--again [runs]
//       the same machine with the game data that a search of the same folder stored, each run a
//       refresh (REFRESH GAMES) of its installations, or the search again (a user's second
//       search), checked the same way. That search's game data is kept beside the collection
//       (FOLDER/client/games-*.xml); a process that finds none (or one older than the client's
//       store) runs the search first and keeps what it stored, so that the timed processes hold no
//       more than a user's client holds then.
//   main_search_bench --collection FOLDER --prepare
//       writes the client's store of the collection's application data beside it (FOLDER/client),
//       as GET LATEST DATA leaves it, and ends. A user searches with the data stored already, so
//       each process above copies that store into its client and loads it as the client's start-up
//       does; a process that finds no store, or one older than the data, writes it first.
// Each run prints its wall time, the time of each step and the compare's share, the process's
// peak memory during the run, and the longest stretch during which the window's thread did not
// turn its message loop, with the status the window showed at its start and at its end; then the
// medians. A run still going after 10 minutes (--cap SECONDS) is cancelled, as a user would press
// Cancel, and says where it was. Ends with 1 when a run did not finish or an installation was stored wrong.
#include "serverprocess.h"
#include "timingloop.h"

#include "../tests/runhost.h"

#include "services/testsupport/sessionfixture.h"

#include "main/mainshell.h"
#include "main/searchrun.h"

#include "collection/collection.h"
#include "com/text.h"
#include "kstConfig/settings.h"
#include "kstData/store.h"
#include "testserver/testserver.h"
#include "testsupport/scopedenv.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

using namespace Kestrune;
using bench::Clock;

namespace {

void MakeTree(const std::string &root)
{
    static const char *const ext[] = {"exe", "dll", "dat", "txt", "pak"};
    for (int t = 0; t < 100; ++t) {
        char top[32];
        std::snprintf(top, sizeof top, "/Game%03d", t);
        for (int s = 0; s < 100; ++s) {
            char sub[32];
            std::snprintf(sub, sizeof sub, "/Data%02d", s);
            const std::string folder = root + top + (s == 0 ? "" : sub);
            std::filesystem::create_directories(folder);
            for (int f = 0; f < 10; ++f)
                std::ofstream(folder + "/File" + std::to_string(f) + "." + ext[f % 5]);
        }
    }
    // One game of the sample data, so that the road stores an installation.
    std::filesystem::create_directories(root + "/Siege");
    std::ofstream(root + "/Siege/siege.exe") << std::string(4096, 's');
}

// A value of /proc/self/status in KiB ("VmHWM", "VmRSS").
long StatusKiB(const char *field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field) && line.size() > std::strlen(field) && line[std::strlen(field)] == ':')
            return std::atol(line.c_str() + std::strlen(field) + 1);
    }
    return 0;
}

// From here on, VmHWM counts from the memory held now.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The window's status line, with the moment each step of a run ended, and the peak memory up to
// the search's end (the count from there on starts again).
class StepView final : public test::FakeView {
public:
    void SetCaption(std::string_view control, const std::string &text) override
    {
        FakeView::SetCaption(control, text);
        if (control == "lblSearchStatus")
            ++statusVersion;
        if (control == "lblSearchStatus" && (text == "Finished searching" || text == "Finished comparing" ||
                                             text == "Finished filtering"))
            ended.emplace(text, Clock::now());
        if (control == "lblSearchStatus" && text == "Finished searching" && searchPeakKiB == 0) {
            searchPeakKiB = StatusKiB("VmHWM");
            ResetPeak();
        }
    }
    // On one line: the status may hold a line break.
    std::string Status()
    {
        std::string status = captions["lblSearchStatus"];
        for (size_t at; (at = status.find("\r\n")) != std::string::npos;)
            status.replace(at, 2, " / ");
        return status;
    }
    std::map<std::string, Clock::time_point> ended;
    long searchPeakKiB = 0;
    uint64_t statusVersion = 0; // changes with the status line
};

// How many installations of the truth the stored game data holds at their version.
size_t RightInstallations(const xml::Document &stored, const std::vector<collection::Installation> &truth)
{
    std::map<std::string, std::string> found;
    for (const xml::Node &a : stored.SelectNodes("//a")) {
        const xml::Node folder = a.ParentNode();
        found[com::Lower(folder.ParentNode().GetAttribute("m_text").value_or("") + folder.GetAttribute("d_text").value_or(""))] =
            a.GetAttribute("a_id").value_or("") + " " + a.GetAttribute("v_id").value_or("");
    }
    size_t right = 0;
    for (const collection::Installation &i : truth)
        right += found[com::Lower(i.folder)] == std::to_string(i.appId) + " " + std::to_string(i.versionId) ? 1 : 0;
    return right;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The client's packed store of the collection's application data, as the client's own stores are
// set up (test::SetUpStores): written when asked or when missing or older than the data.
std::filesystem::path PreparedStore(const std::string &collectionFolder, bool again)
{
    const std::filesystem::path data = collectionFolder + "/server/applicationdata.xml";
    const std::filesystem::path prepared = collectionFolder + "/client/appdata.ks";
    if (!again && std::filesystem::exists(prepared) &&
        std::filesystem::last_write_time(prepared) >= std::filesystem::last_write_time(data))
        return prepared;
    std::filesystem::create_directories(prepared.parent_path());
    std::filesystem::remove(prepared);
    kstData::Store store;
    store.SetXMLRoot("kst_applicationdata");
    store.SetEncrypt(true);
    store.SetCompress(true);
    store.SetDataFile(prepared.string());
    store.WriteData(testsupport::TempDir::ReadFile(data));
    std::fprintf(stderr, "wrote the client's store of the application data: %s\n", prepared.c_str());
    return prepared;
}

// The game data that a search of `searchFolder` over the collection stored, kept for the refreshes.
std::filesystem::path KeptGameData(const std::string &collectionFolder, const std::string &searchFolder)
{
    std::string name = "games-";
    for (const char c : searchFolder)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return collectionFolder + "/client/" + name + ".xml";
}

int Usage(const char *program)
{
    std::fprintf(stderr,
                 "usage: %s [--cap SECONDS] [runs] | %s --collection FOLDER [--search 'C:\\Games'] [--refresh|--again] "
                 "[--cap SECONDS] [runs] | %s --collection FOLDER --prepare\n",
                 program, program, program);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    int runs = 5;
    std::chrono::seconds cap(600);
    std::string collectionFolder, searchFolder = "C:\\Games";
    bool prepare = false;
    bool refresh = false;
    bool stored = false; // starts with the game data of a search
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--collection") == 0 && i + 1 < argc)
            collectionFolder = argv[++i];
        else if (std::strcmp(argv[i], "--prepare") == 0)
            prepare = true;
        else if (std::strcmp(argv[i], "--refresh") == 0)
            refresh = stored = true;
        else if (std::strcmp(argv[i], "--again") == 0)
            stored = true;
        else if (std::strcmp(argv[i], "--search") == 0 && i + 1 < argc)
            searchFolder = argv[++i];
        else if (std::strcmp(argv[i], "--cap") == 0 && i + 1 < argc)
            cap = std::chrono::seconds(std::max(1, std::atoi(argv[++i])));
        else if (std::isdigit(static_cast<unsigned char>(argv[i][0])))
            runs = std::max(1, std::atoi(argv[i]));
        else
            return Usage(argv[0]);
    }
    if (prepare || stored) {
        if (collectionFolder.empty())
            return Usage(argv[0]);
    }
    if (prepare) {
        PreparedStore(collectionFolder, true);
        return 0;
    }

    const auto launched = Clock::now();
    bench::TimingLoop timing;
    loop::Install(&timing);
    bool allRight = true;
    {
        testsupport::TempDir machine("main-search-bench");
        std::string drive = machine.Path() + "/c";
        std::vector<collection::Installation> truth;
        std::unique_ptr<bench::ServerProcess> server;
        if (collectionFolder.empty()) {
            MakeTree(drive + "/Games");
        } else {
            drive = collectionFolder + "/c";
            truth = collection::ReadTruth(collectionFolder + "/truth.tsv");
            server = std::make_unique<bench::ServerProcess>(
                std::vector<std::string>{"--user", "ann:secret", "--data", collectionFolder + "/server", machine.Path()});
        }
        testsupport::ScopedEnv drives("KESTRUNE_DRIVES", "c:=" + drive);
        test::SessionFixture session;
        Client &client = *session.client;
        client.Settings().SetSearchPath(searchFolder);
        client.Settings().SetSearchOptions(
            collectionFolder.empty()
                ? "<kst_searchoptions><s s_a_type=\"2\" s_a_name=\"Games\" s_e_type=\"1\" s_e_name=\"Game\" "
                  "s_include=\"1\" s_progress_bar=\"1\" s_message=\"1\" s_processed=\"0\"/></kst_searchoptions>"
                : client.Settings().SearchBuildOptions(true, true, true, false, false));
        if (!collectionFolder.empty()) {
            std::filesystem::create_directories(client.Settings().DataPath());
            std::filesystem::copy_file(PreparedStore(collectionFolder, false), client.Settings().DataPath() + "/appdata.ks");
        }
        test::SetUpStores(client);
        const std::string gameData = client.Settings().DataPath() + "/gamedata.xml";
        bool searchFirst = stored;
        if (stored) {
            const std::filesystem::path kept = KeptGameData(collectionFolder, searchFolder);
            searchFirst = !std::filesystem::exists(kept) ||
                          std::filesystem::last_write_time(kept) < std::filesystem::last_write_time(
                                                                       PreparedStore(collectionFolder, false));
            if (!searchFirst)
                std::filesystem::copy_file(kept, gameData, std::filesystem::copy_options::overwrite_existing);
        }
        if (collectionFolder.empty())
            client.Data().AppDataStore().WriteData(testserver::TestServer::SampleApplicationData());
        // Loaded as the client's start-up loads it, before the main window.
        const auto loading = Clock::now();
        client.Data().LoadApplicationData();
        const auto loaded = Clock::now();
        // The server has read its data meanwhile.
        if (server)
            client.Session().SetHost(server->Domain());
        const auto serverReady = Clock::now();
        std::printf("set-up %.3f s: the stored application data loaded in %.3f s, the server ready %.3f s after it\n",
                    std::chrono::duration<double>(serverReady - launched).count(),
                    std::chrono::duration<double>(loaded - loading).count(),
                    std::chrono::duration<double>(serverReady - loaded).count());
        UserLogin(client, "ann", "secret");
        if (client.Session().Soap().SessionID() <= 0) {
            std::fprintf(stderr, "the test server refused the login\n");
            return 1;
        }

        test::RunHost host(client);
        StepView view;
        view.shown = false; // no message windows: the benchmark answers none
        MainShell shell(host, view);
        shell.Form_Load();
        timing.where = [&] { return view.Status(); };
        timing.whereVersion = [&] { return view.statusVersion; };

        std::vector<double> seconds, compares, gaps, peaks;
        // Run 0 is the search that stores the game data the runs start with, when it is needed; it
        // is not in the medians.
        for (int run = searchFirst ? -1 : 0; run < runs; ++run) {
            const bool refreshing = refresh && run >= 0;
            view.ended.clear();
            view.searchPeakKiB = 0;
            const long before = StatusKiB("VmRSS");
            ResetPeak();
            timing.Reset();
            const auto start = Clock::now();
            // The jobs run inside the loop's turns, so the bound is kept at every turn, theirs too.
            std::string stopped;
            timing.onTurn = [&] {
                if (stopped.empty() && timing.last - start > cap) {
                    stopped = " (cancelled after " + std::to_string(cap.count()) + " s at \"" + view.Status() + "\", " +
                              view.captions["lblSearchingCount"] + " applications compared)";
                    timing.Post([&] { shell.Search().butCancel_Click(); });
                }
            };
            if (refreshing)
                shell.Search().butGamesRefresh_Click();
            else
                shell.Search().butGamesSearch_Click();
            while (shell.fBusy) {
                timing.ProcessPending();
                timing.WaitForNext();
            }
            timing.onTurn = nullptr;
            const auto end = Clock::now();
            const auto at = [&](const char *step) {
                const auto found = view.ended.find(step);
                return found == view.ended.end() ? end : found->second;
            };
            const auto span = [](Clock::time_point from, Clock::time_point to) {
                return std::chrono::duration<double>(std::max(Clock::duration{}, to - from)).count();
            };
            const double wall = span(start, end), compare = span(at("Finished searching"), at("Finished comparing"));
            const double laterPeak = StatusKiB("VmHWM") / 1024.0;
            const double searchPeak = view.searchPeakKiB / 1024.0;
            const double peak = std::max(searchPeak, laterPeak);
            const double gap = std::chrono::duration<double, std::milli>(timing.longest).count();
            xml::Document stored;
            stored.LoadXml(client.Data().GameDataStore().ReadData());
            std::string result = std::to_string(stored.SelectNodes("//a").size()) + " stored games";
            if (!truth.empty()) {
                const size_t right = RightInstallations(stored, truth);
                result = std::to_string(right) + " of " + std::to_string(truth.size()) + " installations right";
                allRight = allRight && right == truth.size();
            }
            allRight = allRight && stopped.empty();
            std::printf("%s %d: %.3f s%s; search %.3f s, compare %.3f s (%.1f %%), filter %.3f s, patches and save %.3f "
                        "s; peak %.1f MiB (%.1f MiB before the run; to the search's end %.1f MiB, from there on %.1f MiB); longest stretch without a loop turn %.1f ms, "
                        "from \"%s\" to \"%s\", %ld stretches over 100 ms (%s), %ld turns; %s\n",
                        run < 0 ? "search first" : refresh ? "refresh" : "run", run + 1, wall, stopped.c_str(),
                        span(start, at("Finished searching")), compare, wall > 0 ? 100 * compare / wall : 0,
                        span(at("Finished comparing"), at("Finished filtering")), span(at("Finished filtering"), end),
                        peak, before / 1024.0, searchPeak, laterPeak, gap, timing.longestFrom.c_str(), timing.longestTo.c_str(),
                        timing.overBound, timing.overBoundList.c_str(), timing.turns, result.c_str());
            std::fflush(stdout);
            if (run < 0) {
                if (!stopped.empty())
                    break;
                std::filesystem::copy_file(gameData, KeptGameData(collectionFolder, searchFolder),
                                           std::filesystem::copy_options::overwrite_existing);
                continue;
            }
            seconds.push_back(wall);
            compares.push_back(compare);
            gaps.push_back(gap);
            peaks.push_back(peak);
            if (!stopped.empty())
                break;
        }
        if (!seconds.empty())
            std::printf("median of %zu: %.3f s (%.3f to %.3f), compare %.3f s; peak %.1f MiB; longest stretch %.1f ms "
                        "(%.1f to %.1f)\n",
                        seconds.size(), Median(seconds), *std::min_element(seconds.begin(), seconds.end()),
                        *std::max_element(seconds.begin(), seconds.end()), Median(compares), Median(peaks),
                        Median(gaps), *std::min_element(gaps.begin(), gaps.end()),
                        *std::max_element(gaps.begin(), gaps.end()));
        shell.Form_Unload();
    }
    loop::Install(nullptr);
    return allRight ? 0 : 1;
}
