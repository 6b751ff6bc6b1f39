// One start of the client as a user makes it, timed from the process's own start: the main window
// shown, then the login through the login window (user "demo", password "demo") complete; then,
// once the program has been idle for a while, the memory of the client and its web engine's
// processes (proportional set size, so shared pages are not counted twice).
//   kestrune_start_bench <login server host>
// Run inside a demo machine's environment against the test server (start_bench.sh does both).
// Prints one line: "shown <s> login <s> pss <MiB>".
#include "benchclient.h"

#include "kstSOAP/soap.h"
#include "services/client.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Seconds since this process started, from the kernel's own start time of it.
double SinceProcessStart()
{
    std::ifstream statFile("/proc/self/stat");
    std::string stat((std::istreambuf_iterator<char>(statFile)), {});
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
    }
    const double started = std::stod(field) / double(::sysconf(_SC_CLK_TCK));
    double uptime = 0;
    std::ifstream("/proc/uptime") >> uptime;
    return uptime - started;
}

int ParentOf(int pid)
{
    std::ifstream statFile("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(statFile)), {});
    if (stat.empty())
        return 0;
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string state;
    int parent = 0;
    fields >> state >> parent;
    return parent;
}

// The proportional set size, in kB, of this process and all its descendants.
long TreePss()
{
    std::map<int, int> parents;
    if (DIR *proc = ::opendir("/proc")) {
        while (const dirent *entry = ::readdir(proc))
            if (const int pid = std::atoi(entry->d_name); pid > 0)
                parents[pid] = ParentOf(pid);
        ::closedir(proc);
    }
    const int self = ::getpid();
    long total = 0;
    for (const auto &[pid, parent] : parents) {
        bool mine = pid == self;
        for (int up = parent; !mine && up > 1; up = parents.count(up) ? parents[up] : 0)
            mine = up == self;
        if (!mine)
            continue;
        std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
        for (std::string line; std::getline(rollup, line);)
            if (line.starts_with("Pss:"))
                total += std::stol(line.substr(4));
    }
    return total;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <login server host>\n", argv[0]);
        return 2;
    }
    return WithStartedClient(argc, argv, argv[1], [](Kestrune::app::ClientProgram &program) {
        const double shown = SinceProcessStart();
        Windows windows;
        ExpectDemoLogin(windows);
        windows.Expect("frmError", Press("butClose"));
        // A login that fails leaves its window open: the deadline closes it, so the run ends.
        Deadline loggedIn(60000);
        Click(TopLevel("frmMain")->findChild<QWidget *>("butLogin"));
        Kestrune::Client &client = program.client();
        if (!loggedIn.Until([&] { return client.Session().SessionID() > 0 && windows.Pending().empty(); }))
            return 1;
        const double login = SinceProcessStart();
        QTest::qWait(5000);
        std::printf("shown %.3f login %.3f pss %.1f\n", shown, login, TreePss() / 1024.0);
        return 0;
    });
}
