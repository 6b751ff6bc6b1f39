// A games search of the main window over a 100,000-file tree (the search walk benchmark's shape:
// 100 game folders, each with 99 sub-folders, 10 files in every folder) with the sample application
// data, the whole road from the search button through the stored results, against the loopback test
// server. Prints each run's wall time and the longest stretch during which the window's thread did
// not turn its message loop (the jobs and the run yield between their steps).
//
// Usage: main_search_bench [runs]      (default 5; the tree is made under $TMPDIR or /tmp)
#include "../tests/runhost.h"

#include "../../services/tests/sessionfixture.h"

#include "main/mainshell.h"

#include "kstConfig/settings.h"
#include "kstData/store.h"
#include "loop/loop.h"
#include "testserver/testserver.h"
#include "testsupport/scopedenv.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

using namespace Kestrune;
using Clock = std::chrono::steady_clock;

namespace {

// The thread's loop, noting every turn (each pass over pending work, the jobs' yields included).
class TimingLoop final : public loop::MessageLoop {
public:
    void ProcessPending() override
    {
        Mark();
        inner.ProcessPending();
        Mark();
    }
    loop::TimerId StartTimer(std::chrono::milliseconds delay, std::function<void()> tick) override
    {
        return inner.StartTimer(delay, std::move(tick));
    }
    void StopTimer(loop::TimerId id) override { inner.StopTimer(id); }
    void Post(std::function<void()> work) override { inner.Post(std::move(work)); }

    void Mark()
    {
        const auto now = Clock::now();
        if (now - last > longest && where)
            longestAt = where();
        longest = std::max(longest, now - last);
        last = now;
        ++turns;
    }
    // Waiting for a timer is idle time, not time the window was held up.
    void WaitForNext()
    {
        const auto due = inner.NextDue();
        if (due && *due > Clock::now())
            std::this_thread::sleep_until(std::min(*due, Clock::now() + std::chrono::milliseconds(1)));
        last = Clock::now();
    }
    void Reset()
    {
        longest = {};
        longestAt.clear();
        last = Clock::now();
        turns = 0;
    }

    loop::PlainLoop inner;
    Clock::time_point last = Clock::now();
    Clock::duration longest{};
    long turns = 0;
    // What the window showed when the longest stretch ended.
    std::function<std::string()> where;
    std::string longestAt;
};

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

} // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    TimingLoop timing;
    loop::Install(&timing);
    {
        testsupport::TempDir machine("main-search-bench");
        MakeTree(machine.Path() + "/c/Games");
        testsupport::ScopedEnv drives("KESTRUNE_DRIVES", "c:=" + machine.Path() + "/c");
        test::SessionFixture session;
        Client &client = *session.client;
        client.objSettings->SetSearchPath("C:\\Games");
        client.objSettings->SetSearchOptions(
            "<kst_searchoptions><s s_a_type=\"2\" s_a_name=\"Games\" s_e_type=\"1\" s_e_name=\"Game\" s_include=\"1\" "
            "s_progress_bar=\"1\" s_message=\"1\" s_processed=\"0\"/></kst_searchoptions>");
        const std::string data = client.objSettings->DataPath();
        std::filesystem::create_directories(data);
        const auto store = [](kstData::Store &s, const char *root, bool packed, const std::string &file) {
            s.SetXMLRoot(root);
            s.SetEncrypt(packed);
            s.SetCompress(packed);
            s.SetDataFile(file);
        };
        store(*client.Data().objAppDataStore, "kst_applicationdata", true, data + "/appdata.ks");
        store(*client.Data().objGameDataStore, "kst_gamedata", false, data + "/gamedata.xml");
        store(*client.Data().objDriverDataStore, "kst_driverdata", false, data + "/driverdata.xml");
        client.Data().objAppDataStore->WriteData(testserver::TestServer::SampleApplicationData());
        UserLogin(client, "ann", "secret");
        if (client.Session().objSOAP->SessionID() <= 0) {
            std::fprintf(stderr, "the test server refused the login\n");
            return 1;
        }

        test::RunHost host;
        host.Attach(client);
        test::FakeView view;
        view.shown = false; // no message windows: the benchmark answers none
        MainShell shell(host, view);
        shell.Form_Load();
        timing.where = [&] { return view.captions["lblSearchStatus"]; };

        std::vector<double> seconds, gaps;
        for (int run = 0; run < runs; ++run) {
            timing.Reset();
            const auto start = Clock::now();
            shell.Search().butGamesSearch_Click();
            while (shell.fBusy && Clock::now() - start < std::chrono::minutes(10)) {
                timing.ProcessPending();
                timing.WaitForNext();
            }
            const double wall = std::chrono::duration<double>(Clock::now() - start).count();
            const double gap = std::chrono::duration<double, std::milli>(timing.longest).count();
            xml::Document stored;
            stored.LoadXml(client.Data().objGameDataStore->ReadData());
            std::printf("run %d: %.3f s, longest gap between loop turns %.1f ms (ending at \"%s\"), %ld turns, %zu "
                        "stored games%s\n",
                        run + 1, wall, gap, timing.longestAt.c_str(), timing.turns, stored.SelectNodes("//a").size(),
                        shell.fBusy ? " (did not finish)" : "");
            seconds.push_back(wall);
            gaps.push_back(gap);
        }
        std::sort(seconds.begin(), seconds.end());
        std::sort(gaps.begin(), gaps.end());
        std::printf("median of %d: %.3f s (%.3f to %.3f); longest gap median %.1f ms (%.1f to %.1f)\n", runs,
                    seconds[seconds.size() / 2], seconds.front(), seconds.back(), gaps[gaps.size() / 2], gaps.front(),
                    gaps.back());
        shell.Form_Unload();
    }
    loop::Install(nullptr);
    return 0;
}
