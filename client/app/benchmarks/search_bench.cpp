// The main window's games search over a generated collection, as a user makes it with the real
// client and its windows: the login through the login window (user "demo", password "demo"), GET
// LATEST DATA of the collection's application data from the test server, then SEARCH GAMES over the
// search folder, timed from the click to the first window the run opens, if any (the
// multiple-installations window, the summary), and to its end (the Cancel button gone once the
// results are stored and every window closed), each window answered at once with OK. Beside the
// times: the processor time and the peak memory of the process during the run, and the longest
// wait of a 5 ms timer on the window's thread (the window's longest stretch without a turn of its
// loop).
//   kestrune_search_bench <login server host> <search folder>
// Run inside a machine's environment whose drive C: is the collection's, against the test server
// with the collection's data (collection_search.sh does both). Prints one line:
// "first <s, or - without a window> end <s> cpu <s> peak <MiB> stall <ms> stored <installations>".
#include "benchclient.h"

#include "kstConfig/settings.h"
#include "kstData/store.h"
#include "services/client.h"
#include "services/datastores.h"
#include "xml/xml.h"

#include <QLabel>
#include <QPointer>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration span) { return std::chrono::duration<double>(span).count(); }

double ProcessorSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long PeakKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:"))
            return std::atol(line.c_str() + 6);
    return 0;
}

QString Caption(const char *name)
{
    QWidget *main = TopLevel("frmMain");
    auto *label = main ? main->findChild<QLabel *>(name) : nullptr;
    return label ? label->text() : QString();
}

// The run's windows, each answered with OK once it shows: the moment the first showed, and the
// moment the run ended (its Cancel button, shown while it runs, hidden again with no window open).
class Answerer {
public:
    Answerer()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Look(); });
        m_timer.start();
    }
    bool Done() const { return m_done.has_value(); }
    const std::optional<Clock::time_point> &First() const { return m_first; }
    Clock::time_point End() const { return *m_done; }

private:
    void Look()
    {
        if (m_open && !m_open->isVisible())
            m_open = nullptr;
        if (m_open)
            return;
        for (const char *name : {"frmMultipleChoice", "frmGeneric", "frmUpdateApp"}) {
            QWidget *window = TopLevel(name);
            if (window == nullptr)
                continue;
            if (!m_first)
                m_first = Clock::now();
            m_open = window;
            QTimer::singleShot(0, window, [window] { Click(window->findChild<QWidget *>("butOK")); });
            return;
        }
        QWidget *main = TopLevel("frmMain");
        QWidget *cancel = main ? main->findChild<QWidget *>("butCancel") : nullptr;
        const bool running = cancel && cancel->isVisible();
        if (running)
            m_started = true;
        else if (m_started && !m_done)
            m_done = Clock::now();
    }

    QTimer m_timer;
    bool m_started = false;
    std::optional<Clock::time_point> m_first;
    std::optional<Clock::time_point> m_done;
    QPointer<QWidget> m_open;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <login server host> <search folder>\n", argv[0]);
        return 2;
    }
    return WithStartedClient(argc, argv, argv[1], [&](Kestrune::app::ClientProgram &program) {
        Kestrune::Client &client = program.client();
        client.Settings().SetSearchPath(argv[2]);
        // Games, as the collection holds them; no drivers.
        client.Settings().SetSearchOptions(client.Settings().SearchBuildOptions(true, true, true, false, false));
        {
            Windows windows;
            ExpectDemoLogin(windows);
            Deadline loggedIn(60000);
            Click(TopLevel("frmMain")->findChild<QWidget *>("butLogin"));
            if (!loggedIn.Until([&] { return client.Session().SessionID() > 0 && windows.Pending().empty(); })) {
                std::fprintf(stderr, "the login did not complete\n%s", loggedIn.Report().c_str());
                return 1;
            }
        }
        Deadline updated(300000);
        Click(TopLevel("frmMain")->findChild<QWidget *>("butGetLatest"));
        if (!updated.Until([] { return Caption("lblGetLatest").contains("Update complete"); })) {
            std::fprintf(stderr, "GET LATEST DATA did not complete: %s\n", Caption("lblGetLatest").toStdString().c_str());
            return 1;
        }
        WaitFor([] { return false; }, 1000); // the views settle

        // The window's thread: the longest wait of a 5 ms timer.
        Clock::time_point lastTick = Clock::now();
        Clock::duration stall{};
        QTimer probe;
        probe.setInterval(5);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const auto now = Clock::now();
            stall = std::max(stall, now - lastTick);
            lastTick = now;
        });

        Answerer answerer;
        std::ofstream("/proc/self/clear_refs") << "5";
        const double cpuBefore = ProcessorSeconds();
        const auto start = Clock::now();
        lastTick = start;
        probe.start();
        Deadline searched(1800000);
        QTimer::singleShot(0, [] { Click(TopLevel("frmMain")->findChild<QWidget *>("butGamesSearch")); });
        const bool ended = searched.Until([&] { return answerer.Done(); });
        probe.stop();
        if (ended) {
            xml::Document stored;
            stored.LoadXml(client.Data().GameDataStore().ReadData());
            char first[32] = "-";
            if (answerer.First())
                std::snprintf(first, sizeof first, "%.3f", Seconds(*answerer.First() - start));
            std::printf("first %s end %.3f cpu %.3f peak %.1f stall %.1f stored %zu\n", first,
                        Seconds(answerer.End() - start), ProcessorSeconds() - cpuBefore, PeakKiB() / 1024.0,
                        std::chrono::duration<double, std::milli>(stall).count(), stored.SelectNodes("//a").size());
            return 0;
        }
        std::fprintf(stderr, "the search did not end: %s\n%s", Caption("lblSearchStatus").toStdString().c_str(),
                     searched.Report().c_str());
        return 1;
    });
}
