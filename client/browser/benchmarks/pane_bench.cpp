// A data view shown in the real web pane, as the main window shows the games view: the seconds from
// the navigation to the page complete, and the longest time the window's thread went without
// turning its loop meanwhile (a 5 ms timer on that thread measures it).
//
//   view_pane_bench FILE [RUNS]     FILE: a data file with its view templates beside it
//
// The engine is started and has shown a page first, as in the running program.
#include "browser/webenginepane.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

class Events : public Kestrune::BrowserPaneEvents {
public:
    void BeforeNavigate2(const std::string &, bool &) override {}
    void DocumentComplete(const std::string &) override { complete = true; }
    void NavigateError(const std::string &url, int32_t code, bool &cancel) override
    {
        std::fprintf(stderr, "the view %s failed: %d\n", url.c_str(), code);
        failed = cancel = true;
    }
    bool complete = false;
    bool failed = false;
};

// The longest gap between two turns of the window's loop while it runs.
class Stalls {
public:
    Stalls()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Turn(); });
    }
    void Start()
    {
        m_longest = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    double Stop()
    {
        Turn();
        m_timer.stop();
        return double(m_longest) / 1e6;
    }

private:
    void Turn()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

bool RunUntil(const std::function<bool()> &done, int seconds)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > seconds * 1000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: view_pane_bench FILE [RUNS]\n");
        return 2;
    }
    const std::string file = argv[1];
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    browser::RegisterViewScheme();
    QApplication app(argc, argv);
    browser::WebEnginePane pane(nullptr, [] { return std::string("/nonexistent"); });
    Events events;
    pane.SetEvents(&events);
    pane.resize(528, 401); // the main window's pane at 96 DPI
    pane.show();

    bool warm = false;
    QObject::connect(&pane, &QWebEngineView::loadFinished, [&](bool) { warm = true; });
    pane.WriteDocument("<html><body>ready</body></html>");
    if (!RunUntil([&] { return warm; }, 60)) {
        std::fprintf(stderr, "the engine showed no page within a minute\n");
        return 1;
    }

    Stalls stalls;
    for (int run = 0; run < runs; ++run) {
        events.complete = events.failed = false;
        QElapsedTimer clock;
        stalls.Start();
        clock.start();
        pane.DeleteUrlCacheEntry(file);
        pane.Navigate2(file);
        if (!RunUntil([&] { return events.complete || events.failed; }, 600) || events.failed)
            return 1;
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        const double stall = stalls.Stop();
        std::printf("view complete %.3f s, longest stall %.1f ms\n", seconds, stall);
    }
    return 0;
}
