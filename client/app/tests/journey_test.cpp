// A new user's whole journey over the real programs: the client's own objects and windows as the
// program puts them together, the loopback test server, the real download tool started by the
// client, on the demo machine that tools/demo-machine makes. Only the desktop's handler
// ("xdg-open") is a recorder on PATH. The test clicks what the user clicks: the main window's
// buttons and tabs, the links in the data views, the login and preferences windows' controls.
//
// Each step is a test of its own; a step run alone first walks the steps before it, so that
// `ctest -R '^Journey\.'` runs the whole road and any one step can be run by itself. The road over an
// HTTPS login server, across two starts of the client, is one test more, and so is a key held down
// on the link that has the keyboard.
//
// Each action that may open windows is taken under a Deadline with the wait after it, so that a
// window left open fails the step within that wait, with its report. To see it, set
// KESTRUNE_JOURNEY_LEAVE_OPEN to a step's name (LogIn, SearchGames, OtherPatchFolder...): that
// step's windows are left unanswered.
#include "clientprogram.h"
#include "windowdriver.h"

#include "browser/webenginepane.h"
#include "kit/qtloop.h"
#include "loop/loop.h"
#include "services/client.h"
#include "services/startup.h"
#include "kstConfig/settings.h"
#include "kstSOAP/soap.h"
#include "testserver/certificates.h"
#include "testserver/testserver.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

enum class Step { StartupLabel, LogIn, LatestData, SearchGames, SearchDrivers, DownloadPatch, InstallPatch, OtherPatchFolder, WebTabs, Help, Close };

constexpr const char *StepNames[] = {"StartupLabel", "LogIn", "LatestData", "SearchGames", "SearchDrivers", "DownloadPatch",
                                     "InstallPatch", "OtherPatchFolder", "WebTabs", "Help", "Close"};

enum class Scheme { Http, Https };

// The client as a test holds it. Dropped where no one answers windows any more (a test's end,
// after a failure), any window its close opens is closed at once rather than waited on.
struct CloseUnanswered {
    void operator()(Kestrune::app::ClientProgram *program) const
    {
        Deadline atOnce(0);
        std::default_delete<Kestrune::app::ClientProgram>()(program);
    }
};
using Program = std::unique_ptr<Kestrune::app::ClientProgram, CloseUnanswered>;

Program MakeProgram(const std::string &folder)
{
    return Program(std::make_unique<Kestrune::app::ClientProgram>(folder).release());
}

// A process's stat line ("pid (name) state ppid ..."); empty once the process has gone, which it
// may do while the line is read.
std::string ProcessStat(const fs::path &process)
{
    try {
        return ReadFile(process / "stat");
    } catch (const std::exception &) {
        return {};
    }
}

// Whether the process runs (a zombie has ended: its reaper has yet to wait for it).
bool Running(pid_t pid)
{
    const std::string stat = ProcessStat(fs::path("/proc") / std::to_string(pid));
    const size_t name = stat.rfind(')');
    return name != std::string::npos && name + 2 < stat.size() && stat[name + 2] != 'Z';
}

// The download tools that this process's client started and that still run.
std::vector<pid_t> DownloadTools()
{
    std::vector<pid_t> tools;
    std::error_code error;
    for (const fs::directory_entry &entry : fs::directory_iterator("/proc", error)) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string stat = ProcessStat(entry.path());
        const size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || stat.substr(open + 1, close - open - 1) != "ksdownload")
            continue;
        std::istringstream rest(stat.substr(close + 1));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == ::getpid() && state != 'Z')
            tools.push_back(std::stoi(pid));
    }
    return tools;
}

// Ends the download tools that still run (a step failed in the middle of a download): they would
// outlive the test and keep its output open. Bounded: a tool that does not end when asked is killed.
void EndDownloadTools()
{
    const std::vector<pid_t> tools = DownloadTools();
    for (pid_t tool : tools) {
        std::fprintf(stderr, "journey: the download tool %d still runs, ending it\n", int(tool));
        ::kill(tool, SIGTERM);
    }
    QElapsedTimer clock;
    clock.start();
    while (std::any_of(tools.begin(), tools.end(), Running) && clock.elapsed() < 5000)
        QTest::qWait(50);
    for (pid_t tool : tools)
        if (Running(tool))
            ::kill(tool, SIGKILL);
}

// Every download tool the client starts while this lives, by its process, looked for at each turn
// of the loop: a tool runs through its whole download, or waits at a question.
class ToolsStarted {
public:
    ToolsStarted()
    {
        m_look.setInterval(50);
        QObject::connect(&m_look, &QTimer::timeout, [this] { Look(); });
        m_look.start();
    }
    size_t Count()
    {
        Look();
        return m_seen.size();
    }
    bool AnyRunning()
    {
        Look();
        return !DownloadTools().empty();
    }

private:
    void Look()
    {
        for (pid_t tool : DownloadTools())
            m_seen.insert(tool);
    }

    QTimer m_look;
    std::set<pid_t> m_seen;
};

// The one road of this process: the demo machine, the server, the client and where the user is.
class Road {
public:
    // The road lives from the first step that needs it to End(), before the application goes. The
    // first call says whether its server speaks HTTPS.
    static Road &Get(Scheme scheme = Scheme::Http)
    {
        if (!Instance())
            Instance().reset(new Road(scheme));
        return *Instance();
    }
    static void End() { Instance().reset(); }
    ~Road();

    // Walks the steps before `step` that this process has not taken yet.
    void WalkTo(Step step);
    void Take(Step step);

    fs::path scratch;
    fs::path scratchHome;
    fs::path machine;
    fs::path opened; // what the desktop's handler was asked to open, a line each
    std::unique_ptr<testserver::TestServer> server;
    std::string loginServer; // as the user gives it on the command line
    Program program;
    std::unique_ptr<Windows> windows;
    int taken = 0; // steps taken, in order
    bool broken = false;
    bool paneLoading = false;
    QElapsedTimer sinceLoad; // since the pane's last load started or ended
    int loadsFinished = 0;
    std::string rendererEnded; // how the pane's page process ended, each time it did
    std::string loads; // each load of the pane: how long it took, and whether it failed

    QWidget *Main() { return TopLevel("frmMain"); }
    QWidget *Control(const char *name) { return Main() ? Main()->findChild<QWidget *>(name) : nullptr; }
    QString Caption(const char *name)
    {
        auto *label = qobject_cast<QLabel *>(Control(name));
        return label ? label->text() : QString();
    }
    browser::WebEnginePane *Pane() { return Main() ? Main()->findChild<browser::WebEnginePane *>("brwMain") : nullptr; }
    std::string PaneText()
    {
        return RunScript(Pane()->page(), "document.body ? document.body.innerText : ''").toString().toStdString();
    }
    std::vector<std::string> Opened()
    {
        std::vector<std::string> lines;
        std::istringstream in(ReadFile(opened));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    Kestrune::Client &client() { return program->client(); }
    // What the deadline closed, then the rest.
    std::string Diagnostics(const Deadline &wait) { return wait.Report() + Diagnostics(); }
    std::string Diagnostics()
    {
        std::string text = "windows seen:\n";
        for (const std::string &seen : windows->Seen())
            text += "  " + seen + "\n";
        text += "status line: " + Caption("lblStatus").toStdString() + "\n";
        if (Pane() != nullptr)
            text += "pane (" + Pane()->LocationURL() + ", " + std::to_string(Pane()->width()) + " wide, " +
                    std::to_string(loadsFinished) + " loads finished (" + loads + ")" + (paneLoading ? ", one under way" : "") +
                    (rendererEnded.empty() ? "" : ", its page process ended: " + rendererEnded) +
                    (QApplication::overrideCursor() ? ", pointer busy" : "") + "):\n" + PaneText().substr(0, 400) + "\n";
        text += "server requests:\n";
        for (const std::string &request : server->ServiceRequests())
            text += "  " + request.substr(0, 200) + "\n";
        const fs::path log = fs::path(Kestrune::ApplicationFolder()) / "Data" / "error.log";
        text += "error.log:\n" + ReadFile(log);
        return text;
    }

private:
    explicit Road(Scheme scheme);
    static std::unique_ptr<Road> &Instance()
    {
        static std::unique_ptr<Road> road;
        return road;
    }
};

// The demo machine and the process's environment, made before the application and its web
// engine start, as the program would find them when the user starts it.
struct DemoMachine {
    fs::path scratch;
    fs::path scratchHome;
    fs::path machine;
    fs::path opened;
    bool made = false;

    static DemoMachine &Get()
    {
        static DemoMachine demo;
        return demo;
    }
    void Make()
    {
        char pattern[] = "/tmp/kestrune-journey.XXXXXX";
        scratch = ::mkdtemp(pattern);
        scratchHome = scratch / "home";
        machine = scratch / "machine";
        fs::create_directories(scratchHome);
        fs::create_directories(machine);
        fs::create_directories(scratch / "bin");
        // The run is given an empty home of its own; the demo machine's environment replaces it.
        ::setenv("HOME", scratchHome.c_str(), 1);

        // The desktop's handler records what it was asked to open.
        opened = scratch / "opened";
        const fs::path recorder = scratch / "bin" / "xdg-open";
        std::ofstream(recorder) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << opened.string() << "'\n";
        fs::permissions(recorder, fs::perms::owner_all);
        ::setenv("PATH", ((scratch / "bin").string() + ":" + std::getenv("PATH")).c_str(), 1);

        const std::string command = std::string(KESTRUNE_SOURCE_DIR) + "/tools/demo-machine '" + machine.string() + "'";
        FILE *output = ::popen(command.c_str(), "r");
        char line[4096];
        while (output != nullptr && std::fgets(line, sizeof line, output) != nullptr) {
            std::string text(line);
            if (!text.empty() && text.back() == '\n')
                text.pop_back();
            const size_t equals = text.find('=');
            if (equals != std::string::npos)
                ::setenv(text.substr(0, equals).c_str(), text.substr(equals + 1).c_str(), 1);
        }
        made = output != nullptr && ::pclose(output) == 0;
    }
    void Remove()
    {
        std::error_code error;
        if (!scratch.empty())
            fs::remove_all(scratch, error);
    }
};

Road::Road(Scheme scheme)
{
    const DemoMachine &demo = DemoMachine::Get();
    scratch = demo.scratch;
    scratchHome = demo.scratchHome;
    machine = demo.machine;
    opened = demo.opened;
    broken = !demo.made;

    // Made after the demo machine's settings folder is set: the server's codec key is the client's.
    if (scheme == Scheme::Https) {
        // An authority of the road's own, which both programs learn the way OpenSSL's tools do:
        // the client here, and the download tool it starts, which inherits the environment.
        const auto certificates = testserver::TestCertificates::Generate();
        const fs::path authority = scratch / "authority.pem";
        std::ofstream(authority) << certificates.caPem;
        ::setenv("SSL_CERT_FILE", authority.c_str(), 1);
        server = std::make_unique<testserver::TestServer>(testserver::ServerOptions{0, &certificates, nullptr});
        loginServer = "https://" + server->Domain();
    } else {
        server = std::make_unique<testserver::TestServer>(0);
        loginServer = server->Domain();
    }
    server->AddUser("demo", "demo");
    server->ServeFolder(machine / "files");
    windows = std::make_unique<Windows>();
}

Road::~Road()
{
    windows.reset();
    program.reset();
    EndDownloadTools();
    server.reset();
}

void Road::WalkTo(Step step)
{
    ASSERT_FALSE(broken) << "the demo machine could not be made";
    while (taken < static_cast<int>(step)) {
        const Step before = static_cast<Step>(taken);
        SCOPED_TRACE(std::string("on the way: step ") + StepNames[taken]);
        Take(before);
        if (::testing::Test::HasFatalFailure() || ::testing::Test::HasNonfatalFailure()) {
            broken = true;
            return;
        }
    }
}

// The steps themselves.

// Starts the program as the user starts it, with this command line, and waits for its main window.
void StartClient(Road &road, const std::string &commandLine)
{
    const std::string folder = Kestrune::ApplicationFolder();
    fs::create_directories(folder);
    road.program = MakeProgram(folder);
    // The start's own windows (its questions) come within the wait for the main window.
    Deadline shown(GenerousMs);
    ASSERT_EQ(road.program->Start(commandLine), Kestrune::Started::Running) << road.Diagnostics(shown);
    ASSERT_TRUE(shown.Until([&] { return road.Main() != nullptr; })) << "no main window\n" << road.Diagnostics(shown);
    // The pane fails a page that has not come within a minute, for a server that never answers;
    // the journey's pages all come, and a busy machine was seen to take minutes over the views.
    if (browser::WebEnginePane *pane = road.Pane())
        pane->SetPageTimeout(std::chrono::milliseconds(GenerousMs));
}

// The program starts as the user starts it, with the login server on its command line (its host,
// or its address for HTTPS), and shows its introduction; the label beside the start-up box toggles
// the box and the setting.
void StartupLabel(Road &road)
{
    StartClient(road, road.loginServer);
    if (::testing::Test::HasFatalFailure())
        return;
    ASSERT_NE(road.Pane(), nullptr);
    road.sinceLoad.start();
    QObject::connect(road.Pane()->page(), &QWebEnginePage::loadStarted, [&road] {
        road.paneLoading = true;
        road.sinceLoad.restart();
    });
    QObject::connect(road.Pane()->page(), &QWebEnginePage::loadFinished, [&road](bool ok) {
        char took[64];
        std::snprintf(took, sizeof took, "%s%.1f s%s", road.loads.empty() ? "" : ", ", road.sinceLoad.elapsed() / 1000.0,
                      ok ? "" : " failed");
        road.loads += took;
        road.paneLoading = false;
        ++road.loadsFinished;
        road.sinceLoad.restart();
    });
    QObject::connect(road.Pane()->page(), &QWebEnginePage::renderProcessTerminated,
                     [&road](QWebEnginePage::RenderProcessTerminationStatus status, int code) {
                         road.rendererEnded += "status " + std::to_string(int(status)) + " code " + std::to_string(code) + "; ";
                     });

    auto *box = qobject_cast<QCheckBox *>(road.Control("chkStartupScreen"));
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(WaitFor([&] { return box->isVisible() && road.Control("lblStartupScreen")->isVisible(); }))
        << road.Diagnostics();
    const bool before = box->isChecked();
    const bool shownBefore = road.client().Settings().StartupScreen();
    Click(road.Control("lblStartupScreen"));
    EXPECT_NE(box->isChecked(), before);
    EXPECT_NE(road.client().Settings().StartupScreen(), shownBefore);
    Click(road.Control("lblStartupScreen"));
    EXPECT_EQ(box->isChecked(), before);
    EXPECT_EQ(road.client().Settings().StartupScreen(), shownBefore);
}

void LogIn(Road &road)
{

    std::string welcome;
    road.windows->Expect("frmLogin", [](QWidget *login) {
        // A later start offers the name the last one used: typed over, as the user would.
        for (const char *field : {"txtUsername", "txtPassword"}) {
            auto *edit = login->findChild<QLineEdit *>(field);
            edit->selectAll();
            QTest::keyClicks(edit, "demo");
        }
        Click(login->findChild<QWidget *>("butLogin"));
    });
    road.windows->Expect("frmError", Press("butClose", &welcome));
    Deadline loggedIn(GenerousMs);
    Click(road.Control("butLogin"));
    ASSERT_TRUE(loggedIn.Until([&] { return road.client().Session().SessionID() > 0; }))
        << road.Diagnostics(loggedIn);
    EXPECT_TRUE(road.windows->Pending().empty()) << road.Diagnostics();
    EXPECT_NE(welcome.find("Welcome back"), std::string::npos) << welcome;
}


// Clicks the main window's tab strip on a tab: the strip's bands in twips, across its 5,340 twips.
void ClickTab(Road &road, double fromTwips, double toTwips)
{
    QWidget *tabs = road.Control("picTabs");
    ASSERT_NE(tabs, nullptr);
    const double middle = (fromTwips + toTwips) / 2 / 5340.0;
    const int before = road.loadsFinished;
    Deadline loaded(GenerousMs);
    Click(tabs, QPoint(int(middle * tabs->width()), tabs->height() / 2));
    // Every tab loads its page anew.
    ASSERT_TRUE(loaded.Until([&] { return road.loadsFinished > before; })) << road.Diagnostics(loaded);
}

// Where the view's first link whose address is `href` is, in the pane's pixels, once scrolled into
// view and still for two looks in a row (under load the engine may not have moved it yet); nothing
// when there is no such link, or it never stood still.
QPoint LinkPosition(Road &road, const std::string &href)
{
    QPoint last(-1, -1);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < GenerousMs) {
        const QVariantList point =
            RunScript(road.Pane()->page(), QString("(function(){var a=[...document.querySelectorAll('a')].find("
                                                   "x=>x.getAttribute('href')==='%1'); if(!a) return [];"
                                                   "a.scrollIntoView({block:'center'}); var r=a.getBoundingClientRect();"
                                                   "return [r.left+r.width/2, r.top+r.height/2];})()")
                                               .arg(QString::fromStdString(href)))
                .toList();
        if (point.size() != 2)
            return {};
        const QPoint here(point[0].toInt(), point[1].toInt());
        if (here == last)
            return here;
        last = here;
        QTest::qWait(100); // the next look
    }
    return {};
}

// A real mouse click on the view's first link whose address is `href`.
void ClickLink(Road &road, const std::string &href)
{
    browser::WebEnginePane *pane = road.Pane();
    ASSERT_NE(pane, nullptr);
    const QPoint at = LinkPosition(road, href);
    ASSERT_FALSE(at.isNull()) << "no link " << href << " standing still in the view:\n" << road.PaneText();
    QWidget *target = pane->focusProxy();
    ASSERT_NE(target, nullptr);
    Click(target, at);
}

// The pane shows a whole page: no load in flight, the pane at its width, the pointer back (the
// hand over a link is the pointer at rest) and the text there.
bool PaneShows(Road &road, const std::string &text)
{
    browser::WebEnginePane *pane = road.Pane();
    // Settled: the window may load its view again at the end of a run.
    return pane != nullptr && !road.paneLoading && road.sinceLoad.elapsed() > 300 && pane->width() > 0 &&
           (QApplication::overrideCursor() == nullptr || QApplication::overrideCursor()->shape() != Qt::WaitCursor) &&
           road.PaneText().find(text) != std::string::npos;
}

void LatestData(Road &road)
{
    // New data arrive and are downloaded at once: the default settings let the client fetch them.
    Deadline updated(GenerousMs);
    Click(road.Control("butGetLatest"));
    ASSERT_TRUE(updated.Until([&] { return road.Caption("lblGetLatest").contains("Update complete"); }))
        << road.Caption("lblGetLatest").toStdString() << "\n" << road.Diagnostics(updated);
    EXPECT_EQ(road.client().Data().AppDataDOM().DocumentElement().SelectNodes("a").size(), 4u);
}

void SearchGames(Road &road)
{
    // What the search screen showed while it ran: each name as it entered the results list, with
    // the two lists' headings at that moment.
    auto *results = qobject_cast<QListWidget *>(road.Control("lstSearchResults"));
    ASSERT_NE(results, nullptr);
    std::vector<std::string> found;
    std::set<std::string> headings;
    const auto watch = QObject::connect(results->model(), &QAbstractItemModel::rowsInserted, [&](const QModelIndex &, int first, int) {
        found.push_back(results->model()->index(first, 0).data().toString().toStdString());
        headings.insert(road.Caption("lblCompareType").toStdString() + " / " + road.Caption("lblResultsType").toStdString() +
                        (results->isVisible() ? "" : " (list hidden)"));
    });
    std::string games, drivers, apis;
    std::vector<std::string> besideSummary;
    road.windows->Expect("frmGeneric", [&](QWidget *window) {
        // The summary stands beside the games the search found, not beside emptied lists.
        for (int i = 0; i < results->count(); ++i)
            besideSummary.push_back(results->item(i)->text().toStdString() + (results->isVisible() ? "" : " (hidden)"));
        besideSummary.push_back(road.Caption("lblResultsType").toStdString());
        Press("butOK", &games)(window);
    });
    road.windows->Expect("frmGeneric", Press("butOK", &drivers));
    road.windows->Expect("frmGeneric", Press("butOK", &apis));
    Deadline searched(GenerousMs);
    Click(road.Control("butGamesSearch"));
    ASSERT_TRUE(searched.Until([&] {
        return road.windows->Pending().empty() && PaneShows(road, "Harbour Siege") && PaneShows(road, "Pale Orchard") &&
               PaneShows(road, "patch-2.exe");
    })) << road.Diagnostics(searched);
    QObject::disconnect(watch);
    EXPECT_NE(std::find(found.begin(), found.end(), "Harbour Siege"), found.end());
    EXPECT_NE(std::find(found.begin(), found.end(), "Pale Orchard"), found.end());
    EXPECT_TRUE(headings.contains("Searching for Games / Games Found:")) << ::testing::PrintToString(headings);
    EXPECT_NE(games.find("There were 2 Games found in this search"), std::string::npos) << games;
    EXPECT_EQ(besideSummary, (std::vector<std::string>{"Harbour Siege", "Pale Orchard", "Games Found:"}));
    EXPECT_NE(games.find("There is 1 patch available for these Games"), std::string::npos) << games;
    EXPECT_NE(drivers.find("There was 1 Graphics Driver found"), std::string::npos) << drivers;

    // The games view, its template chosen and its legend shown.
    auto *templates = qobject_cast<QComboBox *>(road.Control("cboXSLT(0)"));
    ASSERT_NE(templates, nullptr);
    EXPECT_TRUE(templates->isVisible());
    EXPECT_EQ(templates->currentIndex(), 0);
    EXPECT_TRUE(road.Control("picLegend_MyGames")->isVisible());
}

void SearchDrivers(Road &road)
{
    ClickTab(road, 1260, 2445);
    ASSERT_TRUE(WaitFor([&] { return road.Control("butDriversSearch")->isVisible(); }));
    std::string drivers, apis;
    road.windows->Expect("frmGeneric", Press("butOK", &drivers));
    road.windows->Expect("frmGeneric", Press("butOK", &apis));
    Deadline searched(GenerousMs);
    Click(road.Control("butDriversSearch"));
    // The drivers view with the driver's rating.
    ASSERT_TRUE(searched.Until([&] {
        return road.windows->Pending().empty() && PaneShows(road, "Lumen Display Driver") && PaneShows(road, "7 / 10");
    })) << road.Diagnostics(searched);
    EXPECT_NE(drivers.find("There was 1 Graphics Driver found"), std::string::npos) << drivers;
    EXPECT_TRUE(road.Control("cboXSLT(1)")->isVisible());
}

fs::path PatchIn(const fs::path &folder) { return folder / "Harbour Siege" / "patch-2.exe"; }

// How many of the server's requests since the `from`th hold the operation.
size_t RequestsOf(Road &road, size_t from, const std::string &operation)
{
    const auto requests = road.server->ServiceRequests();
    size_t count = 0;
    for (size_t i = from; i < requests.size(); ++i)
        count += requests[i].find(operation) != std::string::npos ? 1 : 0;
    return count;
}

// Downloads the patch from the games view through the real download tool, and waits for it: one
// click, one lookup of the link, one tool, and no window left. The view is shown again first from
// its tab, unless it is up already. `meanwhile` runs once the tool has ended, before the counts;
// `ask`, where given, asks for the download in place of the click on the patch's Download.
void DownloadFromTheView(Road &road, const fs::path &folder, bool fromTheTab = true,
                         const std::function<void()> &meanwhile = {}, const std::function<void()> &ask = {})
{
    if (fromTheTab)
        ClickTab(road, 75, 1200);
    ASSERT_TRUE(WaitFor([&] { return PaneShows(road, "Harbour Siege"); })) << road.Diagnostics();
    const size_t before = road.server->ServiceRequests().size();
    const std::string expected = ReadFile(road.machine / "files" / "files" / "patch-2.exe");
    ToolsStarted tools;
    Deadline landed(GenerousMs);
    if (ask)
        ask();
    else
        ClickLink(road, "about:blank//1/x22x");
    ASSERT_TRUE(landed.Until([&] { return fs::exists(PatchIn(folder)) && ReadFile(PatchIn(folder)) == expected; }))
        << "the patch did not land in " << folder << "\n" << road.Diagnostics(landed);
    // The tool worked inside the user's session: it told the server of the download's start and
    // end, and ended. A second tool would resolve the link again and announce a download of its
    // own, or wait at a question about the first one's file.
    Deadline ended(GenerousMs);
    ASSERT_TRUE(ended.Until([&] {
        const bool reported = RequestsOf(road, before, "kst_download_start") > 0 && RequestsOf(road, before, "kst_download_end") > 0;
        return reported && (!tools.AnyRunning() || tools.Count() > 1 || RequestsOf(road, before, "kst_url_getdetails") > 1);
    })) << road.Diagnostics(ended);
    if (meanwhile)
        meanwhile();
    // A window of the client's own (a question about the file) fails the step when it ends.
    EXPECT_EQ(RequestsOf(road, before, "kst_url_getdetails"), 1u) << road.Diagnostics();
    EXPECT_EQ(RequestsOf(road, before, "kst_download_start"), 1u);
    EXPECT_EQ(tools.Count(), 1u);
    EXPECT_FALSE(tools.AnyRunning()) << "a download tool was left open";
}

// What a command prints on its standard output.
std::string CommandOutput(const std::string &command)
{
    FILE *output = ::popen(command.c_str(), "r");
    std::string text;
    char buffer[4096];
    while (output != nullptr && std::fgets(buffer, sizeof buffer, output) != nullptr)
        text += buffer;
    if (output != nullptr)
        ::pclose(output);
    return text;
}

// The names of the top-level windows on the X display, every program's ("" without a display).
std::string DisplayedWindows()
{
    if (QGuiApplication::platformName() != "xcb")
        return {};
    return CommandOutput("xwininfo -root -tree 2>/dev/null");
}

void DownloadPatch(Road &road)
{
    // The server holds the file half-way, so that the tool's window can be seen at work (on a
    // display: offscreen, no program's windows can be listed).
    const bool onDisplay = QGuiApplication::platformName() == "xcb";
    if (onDisplay)
        road.server->SetFault(testserver::Fault::HoldHalfway);
    bool toolShown = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (toolShown || !onDisplay)
            return;
        const std::string windows = DisplayedWindows();
        toolShown = windows.find("of patch-2.exe completed") != std::string::npos ||
                    windows.find("Kestrune Downloader") != std::string::npos;
        if (toolShown) {
            road.server->SetFault(testserver::Fault::None);
            road.server->Release();
        }
    });
    look.start(100);
    DownloadFromTheView(road, road.client().Settings().PatchPath());
    look.stop();
    road.server->SetFault(testserver::Fault::None);
    road.server->Release();
    if (onDisplay) {
        EXPECT_TRUE(toolShown) << "the download tool's window was never on the display";
    }
}

void InstallPatch(Road &road)
{
    const fs::path patch = PatchIn(road.client().Settings().PatchPath());
    Deadline installing(GenerousMs);
    ClickLink(road, "about:blank//install/x21x");
    ASSERT_TRUE(installing.Until([&] { return !road.Opened().empty(); })) << road.Diagnostics(installing);
    EXPECT_EQ(road.Opened().back(), patch.string());

    // "open in browser" of the patch's notes link: the server's page in the user's browser.
    const size_t before = road.Opened().size();
    Deadline browsing(GenerousMs);
    ClickLink(road, "about:blank//web/x20x");
    ASSERT_TRUE(browsing.Until([&] { return road.Opened().size() > before; })) << road.Diagnostics(browsing);
    EXPECT_EQ(road.Opened().back(), road.server->Url("/minisite/files.asp"));
}

// Return held down: pressed in a window, then repeated by the display every 40 ms into the window
// that has the keyboard (the modal window on top, else the main window) until it is let go. Each
// repeat is a release and a new press at one time, as the X server stamps them, passed on as Qt
// passes them where it finds the press not yet queued behind the release: as new keystrokes.
class HeldReturn {
public:
    explicit HeldReturn(Road &road) : m_road(road)
    {
        m_clock.start();
        m_repeat.setInterval(40);
        QObject::connect(&m_repeat, &QTimer::timeout, [this] { Repeat(); });
    }
    HeldReturn(const HeldReturn &) = delete;
    HeldReturn &operator=(const HeldReturn &) = delete;
    ~HeldReturn() { LetGo(); }

    void Press(QWidget *window)
    {
        m_repeat.start();
        QTest::keyPress(window->windowHandle(), Qt::Key_Return);
    }
    void LetGo()
    {
        if (!m_repeat.isActive())
            return;
        m_repeat.stop();
        if (QWindow *window = KeyboardWindow())
            QTest::keyRelease(window, Qt::Key_Return);
    }
    // Runs the loop until `count` more repeats have reached the main window.
    bool ReachMainWindow(int count)
    {
        const int until = m_atMain + count;
        return WaitFor([&] { return m_atMain >= until; });
    }

private:
    QWindow *KeyboardWindow()
    {
        QWidget *window = QApplication::activeModalWidget();
        if (window == nullptr)
            window = m_road.Main();
        return window != nullptr ? window->windowHandle() : nullptr;
    }
    void Repeat()
    {
        // What a repeat sets off may turn the loop: no repeat inside another.
        if (m_repeating)
            return;
        m_repeating = true;
        const QPointer<QWindow> window = KeyboardWindow();
        const auto at = static_cast<quint64>(m_clock.msecsSinceReference());
        if (window)
            Send(window, QEvent::KeyRelease, at);
        if (window)
            Send(window, QEvent::KeyPress, at);
        if (window && m_road.Main() != nullptr && window == m_road.Main()->windowHandle())
            ++m_atMain;
        m_repeating = false;
    }
    static void Send(QWindow *window, QEvent::Type type, quint64 at)
    {
        QKeyEvent key(type, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        key.setTimestamp(at);
        QCoreApplication::sendEvent(window, &key);
    }

    Road &m_road;
    QElapsedTimer m_clock;
    QTimer m_repeat;
    int m_atMain = 0;
    bool m_repeating = false;
};

// The patch folder changed through Preferences: the folder typed into the picker and Return, which
// is still down when the picker has gone (as a display leaves it when the key's release is lost),
// Apply, Close.
void ChoosePatchFolderHoldingReturn(Road &road, const fs::path &chosen, HeldReturn &held)
{
    fs::create_directories(chosen);
    road.windows->Expect("frmPreferences", [](QWidget *preferences) {
        // The picker opens inside the click, as the user meets it.
        Click(preferences->findChild<QWidget *>("butGeneralPatch"));
        Click(preferences->findChild<QWidget *>("butApply"));
        Click(preferences->findChild<QWidget *>("butClose"));
    });
    std::string prompt;
    road.windows->Expect("dlgPickFolder", [chosen, &prompt, &held](QWidget *window) {
        prompt = TextsOf(window);
        auto *name = window->findChild<QLineEdit *>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        // Typed where the user types, into the box with the keyboard: the picker puts what is
        // selected in its list into the box while the box does not have it.
        window->activateWindow();
        ASSERT_TRUE(WaitFor([&] {
            name->setFocus();
            return name->hasFocus();
        })) << "the picker never had the keyboard";
        name->selectAll();
        QTest::keyClicks(name, QString::fromStdString(chosen.string()));
        held.Press(window);
    });
    Deadline answered(GenerousMs);
    Click(road.Control("butPreferences"));
    ASSERT_TRUE(answered.Until([&] { return TopLevel("frmPreferences") == nullptr; })) << road.Diagnostics(answered);
    EXPECT_EQ(fs::path(road.client().Settings().PatchPath()), chosen);
    EXPECT_NE(prompt.find("Please select a folder."), std::string::npos) << prompt;
}

// The patch folder changed with Return held; then one click on the patch's Download.
void OtherPatchFolder(Road &road)
{
    const fs::path chosen = road.machine / "home" / "My Patches";
    HeldReturn held(road);
    ChoosePatchFolderHoldingReturn(road, chosen, held);
    if (::testing::Test::HasFatalFailure())
        return;
    // The view as the window left it: one click on the patch's Download, and the key's repeats
    // reaching the main window after the download as well.
    DownloadFromTheView(road, chosen, false, [&] {
        EXPECT_TRUE(held.ReachMainWindow(25)) << "the held Return did not reach the main window";
    });
}

void WebTabs(Road &road)
{
    ClickTab(road, 2505, 3855);
    EXPECT_TRUE(WaitFor([&] { return PaneShows(road, "Demos"); })) << road.Diagnostics();
    ClickTab(road, 3870, 5340);
    EXPECT_TRUE(WaitFor([&] { return PaneShows(road, "What changed this week"); })) << road.Diagnostics();
}

void Help(Road &road)
{
    const size_t before = road.Opened().size();
    Deadline opened(GenerousMs);
    QTest::keyClick(road.Main()->windowHandle(), Qt::Key_F1);
    ASSERT_TRUE(opened.Until([&] { return road.Opened().size() > before; })) << road.Diagnostics(opened);
    const std::string help = road.Opened().back();
    EXPECT_TRUE(help.ends_with("help/help.html")) << help;
    EXPECT_TRUE(fs::exists(help)) << help;
}

void Close(Road &road)
{
    Deadline closed(GenerousMs);
    Click(road.Control("picControlBox"), QPoint(road.Control("picControlBox")->width() - 8, 8));
    ASSERT_TRUE(closed.Until([&] { return road.program->Closed(); })) << road.Diagnostics(closed);
    road.program.reset();
    road.server.reset();
    std::error_code error;
    fs::remove_all(road.machine, error);
    EXPECT_FALSE(fs::exists(road.machine));
    EXPECT_TRUE(fs::is_empty(road.scratchHome)) << "the run wrote into the home it was given";
}

} // namespace

// defined after the step functions it names
void Road::Take(Step step)
{
    static const std::map<Step, std::function<void(Road &)>> steps{
        {Step::StartupLabel, StartupLabel},
        {Step::LogIn, LogIn},
        {Step::LatestData, LatestData},
        {Step::SearchGames, SearchGames},
        {Step::SearchDrivers, SearchDrivers},
        {Step::DownloadPatch, DownloadPatch},
        {Step::InstallPatch, InstallPatch},
        {Step::OtherPatchFolder, OtherPatchFolder},
        {Step::WebTabs, WebTabs},
        {Step::Help, Help},
        {Step::Close, Close},
    };
    const auto found = steps.find(step);
    ASSERT_NE(found, steps.end()) << StepNames[static_cast<int>(step)] << " is not written yet";
    const char *leaveOpen = std::getenv("KESTRUNE_JOURNEY_LEAVE_OPEN");
    windows->LeaveOpen(leaveOpen != nullptr && std::string(leaveOpen) == StepNames[static_cast<int>(step)]);
    // The main window keeps its native window for its life: window-manager rules and accessibility
    // tools hold on to it.
    const QPointer<QWidget> main = Main();
    const WId native = main && main->windowHandle() ? main->winId() : 0;
    found->second(*this);
    if (native != 0 && main && main->windowHandle()) {
        EXPECT_EQ(main->winId(), native) << "the main window's native window was replaced";
    }
    windows->LeaveOpen(false);
    const std::vector<std::string> unexpected = windows->TakeUnexpected();
    for (const std::string &window : unexpected)
        ADD_FAILURE() << "a window the user was not meant to see: " << window;
    for (const std::string &window : windows->Pending())
        ADD_FAILURE() << "a window that never came: " << window;
    windows->ForgetExpected();
    taken = static_cast<int>(step) + 1;
}

namespace {

class Journey : public ::testing::Test {
protected:
    void Walk(Step step, Scheme scheme = Scheme::Http)
    {
        Road &road = Road::Get(scheme);
        road.WalkTo(step);
        ASSERT_FALSE(road.broken) << "a step before " << StepNames[static_cast<int>(step)] << " failed";
        road.Take(step);
    }
};

TEST_F(Journey, StartupLabel) { Walk(Step::StartupLabel); }
TEST_F(Journey, LogIn) { Walk(Step::LogIn); }
TEST_F(Journey, LatestData) { Walk(Step::LatestData); }
TEST_F(Journey, SearchGames) { Walk(Step::SearchGames); }
TEST_F(Journey, SearchDrivers) { Walk(Step::SearchDrivers); }
TEST_F(Journey, DownloadPatch) { Walk(Step::DownloadPatch); }
TEST_F(Journey, InstallPatch) { Walk(Step::InstallPatch); }
TEST_F(Journey, OtherPatchFolder) { Walk(Step::OtherPatchFolder); }
TEST_F(Journey, WebTabs) { Walk(Step::WebTabs); }
TEST_F(Journey, Help) { Walk(Step::Help); }
TEST_F(Journey, Close) { Walk(Step::Close); }

// The file requests the server received for the patch, each with its Range and If-Range.
std::vector<std::pair<std::string, std::string>> PatchRequests(Road &road)
{
    std::vector<std::pair<std::string, std::string>> asked;
    for (const auto &request : road.server->Requests())
        if (request.path == "/files/patch-2.exe")
            asked.emplace_back(request.Header("Range").value_or(""), request.Header("If-Range").value_or(""));
    return asked;
}

// A left click on the download tool's window, at a point of its design in twips, through the X
// server's own pointer (the tool is a program of its own); false when it was not made.
bool ClickToolWindow(const std::string &window, int xTwips, int yTwips)
{
    // The window scaled by the display factor: its width against its design's 5,970 twips.
    const std::string geometry = CommandOutput("xdotool getwindowgeometry --shell " + window);
    const size_t width = geometry.find("WIDTH=");
    if (width == std::string::npos)
        return false;
    const double factor = std::stod(geometry.substr(width + 6)) / (5970.0 / 15);
    const std::string x = std::to_string(int(xTwips / 15.0 * factor)), y = std::to_string(int(yTwips / 15.0 * factor));
    return std::system(("xdotool windowraise " + window + " mousemove --window " + window + " " + x + " " + y +
                        " click 1")
                           .c_str()) == 0;
}

// Pause, then Resume, in the download tool's window (on a display: the tool is a program of its own,
// whose window the test clicks through the X server): the server hears the pause (status 5), and the
// resumed download asks only for the rest of the file, from the partial file's end less 4,096 bytes,
// of the version the partial file holds (If-Range), as the demo shows.
TEST_F(Journey, PauseAndResumeInTheDownloadTool)
{
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "the download tool's window can be clicked only on a display";
    Road &road = Road::Get();
    road.WalkTo(Step::DownloadPatch);
    ASSERT_FALSE(road.broken) << "a step before the download failed";
    const fs::path folder = road.client().Settings().PatchPath();
    const fs::path partial = PatchIn(folder).parent_path() / "_patch-2.exe.ksd";
    const std::string expected = ReadFile(road.machine / "files" / "files" / "patch-2.exe");
    const size_t before = road.server->ServiceRequests().size();
    // The server holds the file half-way, so that the download is under way when Pause is clicked.
    road.server->SetFault(testserver::Fault::HoldHalfway);
    ToolsStarted tools;
    ClickTab(road, 75, 1200);
    ASSERT_TRUE(WaitFor([&] { return PaneShows(road, "Harbour Siege"); })) << road.Diagnostics();
    ClickLink(road, "about:blank//1/x22x");

    // The tool's window at half the file, its pause button (its design's place: 2,750, 3,525 twips,
    // 1,530 by 255) clicked.
    constexpr int kPauseX = 2750 + 1530 / 2, kPauseY = 3525 + 255 / 2;
    std::string window;
    Deadline halfWay(GenerousMs);
    ASSERT_TRUE(halfWay.Until([&] {
        window = CommandOutput("xdotool search --onlyvisible --name '50% of patch-2.exe completed' 2>/dev/null");
        window = window.substr(0, window.find('\n'));
        return !window.empty() && road.server->Holding() > 0;
    })) << road.Diagnostics(halfWay);
    ASSERT_TRUE(ClickToolWindow(window, kPauseX, kPauseY));
    const auto pausedEnd = [&] {
        for (size_t i = before; i < road.server->ServiceRequests().size(); ++i) {
            const std::string request = road.server->ServiceRequests()[i];
            if (request.find("kst_download_end") != std::string::npos &&
                request.find("status_id=\"5\"") != std::string::npos)
                return true;
        }
        return false;
    };
    Deadline paused(GenerousMs);
    ASSERT_TRUE(paused.Until(pausedEnd)) << road.Diagnostics(paused);
    ASSERT_TRUE(fs::exists(partial));
    const auto kept = static_cast<size_t>(fs::file_size(partial));
    ASSERT_GT(kept, 4096u);
    EXPECT_TRUE(expected.starts_with(ReadFile(partial)));

    road.server->SetFault(testserver::Fault::None);
    road.server->Release();
    ASSERT_TRUE(ClickToolWindow(window, kPauseX, kPauseY)); // Resume, where Pause was
    Deadline landed(GenerousMs);
    ASSERT_TRUE(landed.Until([&] {
        return fs::exists(PatchIn(folder)) && ReadFile(PatchIn(folder)) == expected && !tools.AnyRunning();
    })) << "the patch did not land in " << folder << "\n" << road.Diagnostics(landed);

    const auto asked = PatchRequests(road);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].first, "bytes=0-");
    EXPECT_EQ(asked[1].first, "bytes=" + std::to_string(kept - 4096) + "-");
    EXPECT_FALSE(asked[1].second.empty()) << "the version the partial file holds is not asked for";
    EXPECT_FALSE(fs::exists(partial));
    EXPECT_EQ(RequestsOf(road, before, "kst_url_getdetails"), 1u);
    EXPECT_EQ(RequestsOf(road, before, "kst_download_start"), 2u) << "the resume announces a download of its own";
    EXPECT_EQ(tools.Count(), 1u);
}

// The road over an HTTPS login server that only the road's own authority vouches for: the client
// logs in, a patch from the games view goes through the download tool, which reports its start and
// end over HTTPS; the next start, with no server given, logs in over HTTPS with the server the
// first run saved.
TEST_F(Journey, OverHttpsAcrossTwoStarts)
{
    Walk(Step::DownloadPatch, Scheme::Https);
    ASSERT_FALSE(HasFailure());
    Road &road = Road::Get();
    EXPECT_EQ(road.client().Settings().ConnectionLoginServer(), road.loginServer);

    Deadline closed(GenerousMs);
    road.program->Close();
    ASSERT_TRUE(closed.Until([&] { return road.program->Closed(); })) << road.Diagnostics(closed);
    road.program.reset();
    StartClient(road, "");
    ASSERT_FALSE(HasFatalFailure());
    road.Take(Step::LogIn);
    EXPECT_EQ(road.client().Settings().ConnectionLoginServer(), road.loginServer);
}

// The address of the view's element that has the keyboard ("" where it is no link).
std::string LinkWithTheKeyboard(Road &road)
{
    return RunScript(road.Pane()->page(), "(document.activeElement && document.activeElement.getAttribute('href')) || ''")
        .toString()
        .toStdString();
}

// The keyboard given to the games view's Download the way a user without a mouse gives it: a click
// on the view where it has no link, Tab to Install, Tab to Download.
void KeyboardToTheDownloadLink(Road &road)
{
    QWidget *page = road.Pane()->focusProxy();
    ASSERT_NE(page, nullptr);
    Click(page, QPoint(page->width() - 56, page->height() - 28));
    ASSERT_EQ(LinkWithTheKeyboard(road), "") << "the click landed on a link";
    for (const char *link : {"about:blank//install/x21x", "about:blank//1/x22x"}) {
        QTest::keyClick(road.Main()->windowHandle(), Qt::Key_Tab);
        ASSERT_TRUE(WaitFor([&] { return LinkWithTheKeyboard(road) == link; }))
            << "Tab gave the keyboard to '" << LinkWithTheKeyboard(road) << "', not to " << link;
    }
}

// The keyboard on the games view's Download: Return there downloads the patch once. Then the
// patch folder changed through Preferences with Return held since the picker (its release lost),
// and no click: the key's repeats reach the link that still has the keyboard, and start nothing.
TEST_F(Journey, ReturnHeldSinceThePickerOnTheFocusedDownloadStartsNothing)
{
    Walk(Step::SearchGames);
    ASSERT_FALSE(HasFailure());
    Road &road = Road::Get();
    DownloadFromTheView(road, road.client().Settings().PatchPath(), false, {}, [&] {
        KeyboardToTheDownloadLink(road);
        if (!HasFatalFailure())
            QTest::keyClick(road.Main()->windowHandle(), Qt::Key_Return);
    });
    ASSERT_FALSE(HasFailure());

    const fs::path chosen = road.machine / "home" / "Patches by key";
    const size_t before = road.server->ServiceRequests().size();
    ToolsStarted tools;
    HeldReturn held(road);
    ChoosePatchFolderHoldingReturn(road, chosen, held);
    ASSERT_FALSE(HasFatalFailure());
    // The keyboard back on the main window, as a desktop's window manager gives it back when the
    // window over it closes (the virtual display has none).
    road.Main()->activateWindow();
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == road.Main(); })) << road.Diagnostics();
    EXPECT_EQ(LinkWithTheKeyboard(road), "about:blank//1/x22x");
    EXPECT_TRUE(held.ReachMainWindow(25)) << "the held Return did not reach the main window";
    // Every key that reached the page has been handled when it answers.
    RunScript(road.Pane()->page(), "1");
    held.LetGo();
    EXPECT_EQ(RequestsOf(road, before, "kst_url_getdetails"), 0u) << road.Diagnostics();
    EXPECT_EQ(tools.Count(), 0u);
    EXPECT_FALSE(fs::exists(PatchIn(chosen)));
    for (const std::string &window : road.windows->TakeUnexpected())
        ADD_FAILURE() << "a window the user was not meant to see: " << window;
    EXPECT_TRUE(road.windows->Pending().empty()) << road.Diagnostics();
}

// The program closed (a desktop session's end) while the login window is open: the window
// unloads like any other, so the user name typed there is kept for the next start.
TEST(ProgramClose, ALoginWindowOpenAtCloseKeepsWhatWasTyped)
{
    ASSERT_TRUE(DemoMachine::Get().made);
    testserver::TestServer server(0);
    server.AddUser("demo", "demo");
    const std::string folder = Kestrune::ApplicationFolder();
    fs::create_directories(folder);
    Program program = MakeProgram(folder);
    ASSERT_EQ(program->Start(server.Domain()), Kestrune::Started::Running);
    ASSERT_TRUE(WaitFor([] { return TopLevel("frmMain") != nullptr; }));
    Windows windows;
    windows.Expect("frmLogin", [&](QWidget *login) {
        QTest::keyClicks(login->findChild<QLineEdit *>("txtUsername"), "ann");
        program->Close();
    });
    Deadline closed(GenerousMs);
    Click(TopLevel("frmMain")->findChild<QWidget *>("butLogin"));
    ASSERT_TRUE(closed.Until([&] { return program->Closed() && windows.Pending().empty(); })) << closed.Report();
    program.reset();
    EXPECT_EQ(kstConfig::Settings(kstConfig::DesktopEnvironment()).Username(), "ann");
}

// "Minimise on start-up" with the tray where there is no notification area (offscreen has none):
// the main window shows all the same, or the user could not reach the program.
TEST(ProgramStart, MinimisedToATrayThatIsNotThereShowsTheWindow)
{
    ASSERT_TRUE(DemoMachine::Get().made);
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    {
        kstConfig::Settings settings(kstConfig::DesktopEnvironment());
        settings.SetStartupMinimise(true);
        settings.SetAutoSystemTray(true);
    }
    testserver::TestServer server(0);
    const std::string folder = Kestrune::ApplicationFolder();
    fs::create_directories(folder);
    Program program = MakeProgram(folder);
    Deadline shown(GenerousMs);
    ASSERT_EQ(program->Start(server.Domain()), Kestrune::Started::Running) << shown.Report();
    EXPECT_TRUE(shown.Until([] { return TopLevel("frmMain") != nullptr; })) << shown.Report();
    program->Close();
}

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    DemoMachine::Get().Make();
    browser::RegisterViewScheme();
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    kit::QtLoop qtLoop;
    loop::Install(&qtLoop);
    const int status = RUN_ALL_TESTS();
    Road::End();
    loop::Install(nullptr);
    DemoMachine::Get().Remove();
    return status;
}
