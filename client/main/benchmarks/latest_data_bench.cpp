// GET LATEST DATA at the scale of a large server database, through the main window's data update
// over the loopback test server: the client holds older application data of the same size (got by
// an earlier update), the server's newer file is downloaded, reloaded, and the patch data of the
// stored installations is refreshed; then the saving of a games search's results over those installations. Prints the
// time to the start of the patch refresh, the whole update's time, the save's time, the longest
// stretch in which the thread did not turn its message loop in each, and the process's memory
// (resident before, peak, and after the update).
//
// Usage: main_latest_bench [applications] [installations]
//        (default 20000 and 500; everything is made under $TMPDIR or /tmp)
#include "../tests/runhost.h"

#include "../../services/tests/sessionfixture.h"

#include "main/dataupdate.h"
#include "main/mainshell.h"
#include "main/searchrun.h"
#include "services/basdata.h"

#include "codec/codec.h"
#include "kstConfig/settings.h"
#include "kstData/store.h"
#include "loop/loop.h"
#include "testserver/testserver.h"
#include "testsupport/scopedenv.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <thread>

using namespace Kestrune;
using Clock = std::chrono::steady_clock;

namespace {

// The thread's loop, noting the longest time between two turns and what the window showed then.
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
        if (now - last > longest) {
            longest = now - last;
            longestAt = where ? where() : "";
        }
        if (since != Clock::time_point{} && last >= since)
            longestSince = std::max(longestSince, now - last);
        if (watch)
            watch();
        last = now;
    }
    void Reset()
    {
        longest = longestSince = {};
        longestAt.clear();
        since = {};
        last = Clock::now();
    }
    static double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

    loop::PlainLoop inner;
    Clock::time_point last = Clock::now();
    Clock::duration longest{};
    std::function<std::string()> where; // what the window shows, asked when a longest gap ends
    std::string longestAt;
    std::function<void()> watch;        // asked at every turn
    Clock::time_point since;            // the longest gap that starts from here on, too
    Clock::duration longestSince{};
};

// A line of /proc/self/status in MiB ("VmRSS", "VmHWM").
double StatusMiB(const std::string &key)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(key + ":", 0) == 0)
            return std::stod(line.substr(key.size() + 1)) / 1024.0;
    }
    return 0;
}

// Application data of `count` games, each in two or three versions of three to five files with a
// size and sometimes a checksum; one file in five has a name many games share. About 1.9 KB an
// application, as the server's database has.
std::string ApplicationData(int count, const std::string &created)
{
    static const char *const shared[] = {"readme.txt", "unins000.exe", "binkw32.dll", "setup.exe", "msvcr71.dll"};
    static const char *const folders[] = {"", "data\\", "bin\\", "data\\maps\\"};
    static const char *const types[] = {"exe", "dll", "dat", "pak"};
    std::mt19937 random(7);
    const auto pick = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };
    std::string out = "<kst_applicationdata created=\"" + created + "\">";
    int versionId = 1, fileId = 1;
    for (int a = 1; a <= count; ++a) {
        out += "<a a_id=\"" + std::to_string(a) + "\" a_name=\"Game " + std::to_string(a) +
               "\" a_cat=\"3\" a_type=\"2\" a_e_type=\"1\" a_parent=\"0\">";
        std::vector<std::pair<std::string, std::string>> files;
        for (int f = pick(3, 5); f > 0; --f) {
            files.emplace_back(pick(0, 4) == 0 ? shared[pick(0, 4)]
                                               : "file" + std::to_string(a) + "_" + std::to_string(f) + "." +
                                                     types[pick(0, 3)],
                               folders[pick(0, 3)]);
        }
        for (int v = 0, versions = pick(2, 3); v < versions; ++v) {
            out += "<v v_id=\"" + std::to_string(versionId++) + "\" v_name=\"1." + std::to_string(v) +
                   "\" v_seq=\"" + std::to_string(v + 1) + "\" v_cid=\"0\">";
            for (const auto &[name, folder] : files) {
                out += "<f f_id=\"" + std::to_string(fileId++) + "\" f_name=\"" + name + "\" f_relpath=\"" + folder +
                       "\" f_fullpath=\"False\" f_weight=\"10\"><p p_type=\"2\" p_weight=\"5\" p_value=\"" +
                       std::to_string(pick(1000, 90000000)) + "\"/>";
                if (pick(0, 1) == 0)
                    out += "<p p_type=\"3\" p_weight=\"5\" p_value=\"" + std::to_string(random()) + "\"/>";
                out += "</f>";
            }
            out += "</v>";
        }
        out += "</a>";
    }
    return out + "</kst_applicationdata>";
}

// Installed game data: `count` installations of different games, managed, in folders of one drive.
std::string GameData(int count, int applications)
{
    std::string out = "<kst_gamedata update_q_all=\"1\"><c c_id=\"1\" c_name=\"HOST\" c_text=\"HOST\" c_local=\"1\">"
                      "<m m_id=\"1\" m_name=\"C:\" m_text=\"C:\" m_type=\"3\">";
    for (int i = 1; i <= count; ++i) {
        const int id = 1 + (i * 37) % std::max(1, applications);
        const std::string n = std::to_string(i);
        out += "<d d_id=\"" + n + "\" d_name=\"|games|game" + n + "|\" d_text=\"\\games\\game" + n + "\\\"><a a_id=\"" +
               std::to_string(id) + "\" a_name=\"Game " + std::to_string(id) +
               "\" a_cat=\"3\" a_type=\"2\" a_e_type=\"1\" a_parent=\"0\" a_manage=\"1\" a_dupes_q=\"1\" "
               "a_update_q=\"1\" a_previous_v_id=\"\" v_id=\"" + std::to_string(id) + "1\" v_seq=\"1\" v_cid=\"0\"/></d>";
    }
    return out + "</m></c></kst_gamedata>";
}

} // namespace

int main(int argc, char **argv)
{
    const int applications = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
    const int installations = argc > 2 ? std::max(0, std::atoi(argv[2])) : 500;
    TimingLoop timing;
    loop::Install(&timing);
    {
        testsupport::TempDir home("main-latest-bench");
        testsupport::ScopedEnv keys("KESTRUNE_HOME", home.Folder("config"));
        test::SessionFixture session;
        Client &client = *session.client;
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
        const std::string games = GameData(installations, applications);
        client.Data().objGameDataStore->WriteData(games);
        client.Data().objAppDataStore->WriteData("<kst_applicationdata created=\"2025-01-01 00:00:00\"/>");
        client.Data().objAppDataDOM->LoadXml(client.Data().objAppDataStore->ReadData());
        // The server's file, served at the path its header names under a second server: first older
        // data, which the client gets as it would have at some earlier time, then newer data.
        testserver::TestServer files;
        const auto serve = [&](const char *created) {
            files.AddFile("/bench/data/appdata.ks", codec::Encryptor().Encrypt(codec::Compressor().Compress(
                                                        ApplicationData(applications, created))));
        };
        serve("2026-01-01 00:00:00");
        UserLogin(client, "ann", "secret");
        if (client.Session().objSOAP->SessionID() <= 0) {
            std::fprintf(stderr, "the test server refused the login\n");
            return 1;
        }
        client.Session().strLoginServer.host = files.Domain() + "/bench";

        test::RunHost host;
        host.Attach(client);
        test::FakeView view;
        view.shown = false; // no message windows: the benchmark answers none
        MainShell shell(host, view);
        shell.Form_Load();

        timing.where = [&] {
            const std::string caption = view.captions["lblGetLatest"];
            return caption.substr(0, caption.find('\r'));
        };
        timing.watch = [&] {
            if (timing.since == Clock::time_point{} &&
                view.captions["lblGetLatest"].find("Retrieving patch data") != std::string::npos)
                timing.since = Clock::now();
        };
        // The client holds the older data, as a client does that got it earlier.
        shell.Update().GetLatestData(true, false);
        serve("2026-03-01 10:00:00");
        const double before = StatusMiB("VmRSS");
        std::ofstream("/proc/self/clear_refs") << "5"; // the peak from here on
        timing.Reset();
        const auto start = Clock::now();
        const bool downloaded = shell.Update().GetLatestData(true, false);
        timing.Mark(); // the stretch after the last turn counts too
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        const Clock::time_point refreshStarts = timing.since;
        const double toRefresh =
            refreshStarts == Clock::time_point{} ? 0 : std::chrono::duration<double>(refreshStarts - start).count();
        const double after = StatusMiB("VmRSS");
        const std::string status = view.captions["lblGetLatest"];
        const bool newest = LastDatabaseUpdate(client) == "2026-03-01 10:00:00";
        std::printf("latest data: %d applications, %d installations: %s\n", applications, installations,
                    downloaded && newest && status.ends_with("Update complete") ? "updated" : "NOT UPDATED");
        std::printf("  %.3f s to the patch refresh, %.3f s in all; longest gap between loop turns %.1f ms (at \"%s\"), "
                    "in the patch refresh %.1f ms\n",
                    toRefresh, wall, TimingLoop::Ms(timing.longest), timing.longestAt.c_str(),
                    TimingLoop::Ms(timing.longestSince));
        std::printf("  resident %.1f MiB before, %.1f MiB after; peak %.1f MiB\n", before, after, StatusMiB("VmHWM"));
        std::printf("  status: %s\n", status.substr(0, status.find("\r\n\r\nUpdate")).c_str());

        // The save of a games search over the same installations.
        client.Session().strLoginServer.host = session.server->Domain();
        client.Data().objSearchResultsDOM->LoadXml(
            "<kst_searchresults><s s_a_type=\"2\" s_a_name=\"Game\" s_processed=\"1\">" + games + "</s></kst_searchresults>");
        client.objSettings->SetSearchOptions(
            "<kst_searchoptions><s s_a_type=\"2\" s_a_name=\"Games\" s_e_type=\"1\" s_e_name=\"Game\" s_include=\"1\" "
            "s_progress_bar=\"1\" s_message=\"1\" s_processed=\"0\"/></kst_searchoptions>");
        timing.where = [&] { return view.captions["lblSearchStatus"]; };
        timing.watch = {};
        shell.fBusy = true;
        timing.Reset();
        const auto saveStart = Clock::now();
        shell.Search().SaveResults();
        timing.Mark();
        const double save = std::chrono::duration<double>(Clock::now() - saveStart).count();
        std::printf("save: %.3f s; longest gap between loop turns %.1f ms (at \"%s\"); %s\n", save, TimingLoop::Ms(timing.longest),
                    timing.longestAt.c_str(), view.captions["lblSearchStatus"].c_str());
        std::printf("peak %.1f MiB\n", StatusMiB("VmHWM"));
        shell.Form_Unload();
    }
    loop::Install(nullptr);
    return 0;
}
