// The web pane on the real engine, headless, driven by the main window's logic: the views render
// a fixture store, trusted clicks on view links reach the window with the raw link text, written
// pages show their pictures, a failed load gives the not-found page, and links in web pages do
// nothing.
#include "browser/webenginepane.h"

#include "main/testsupport/fakekit.h"

#include "kit/skin.h"

#include "main/mainbrowser.h"
#include "main/mainshell.h"
#include "main/screens.h"

#include "testsupport/tempdir.h"

#include <httplib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTcpServer>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace Kestrune::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace fs = std::filesystem;

// Waits for the engine without sleeping past what it needs.
bool WaitFor(const std::function<bool()> &done, int ms = 60000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

QVariant RunScript(QWebEnginePage *page, const QString &script)
{
    QVariant result;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    WaitFor([&] { return done; });
    return result;
}

class PaneHost : public FakeHost {
public:
    std::string GameDataFile() override { return games; }
    std::string DriverDataFile() override { return drivers; }
    std::string games;
    std::string drivers;
};

// The fake window with the real pane in it.
class PaneView : public FakeView {
public:
    BrowserPane &brwMain() override { return *pane; }
    browser::WebEnginePane *pane = nullptr;
};

class EnginePane : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char *file : {"MyGames.xslt", "VMCGames.xslt", "MyDrivers.xslt", "VMCDrivers.xslt", "ViewCommon.xsl"})
            fs::copy_file(fs::path(KESTRUNE_VIEWS_DIR) / file, fs::path(data.Path()) / file);
        fs::copy_file(fs::path(KESTRUNE_BROWSER_TEST_DATA) / "gamedata.xml", fs::path(data.Path()) / "gamedata.xml");
        fs::copy_file(fs::path(KESTRUNE_BROWSER_TEST_DATA) / "driverdata.xml", fs::path(data.Path()) / "driverdata.xml");
        host.games = data.Path() + "/gamedata.xml";
        host.drivers = data.Path() + "/driverdata.xml";
        widget = std::make_unique<browser::WebEnginePane>(nullptr, [] { return std::string(KESTRUNE_SHARE_DIR); });
        widget->resize(528, 401);
        widget->show();
        view.pane = widget.get();
        shell = std::make_unique<MainShell>(host, view);
    }
    void TearDown() override
    {
        shell.reset();
        widget.reset();
    }

    // Loads a data view through the window and waits for it.
    void ShowView(int16_t screen)
    {
        view.screenPointer = -1;
        view.widths.clear();
        complete = false;
        const std::string file = screen == ScreenGamesView ? host.games : host.drivers;
        shell->LoadBrowser(file, screen, false);
        // The window hears the load's end (the pointer back to the default): the file may be the
        // one shown already, loaded again.
        if (!WaitFor([&] { return view.screenPointer == PointerDefault && widget->LocationURL() == file && !Text().isEmpty(); },
                     120000))
            GTEST_SKIP() << "The web engine did not render a page within two minutes: it cannot run here";
    }
    QString Text() { return RunScript(widget->page(), "document.body ? document.body.textContent : ''").toString(); }

    // A real mouse click on the first link whose href is exactly the given text.
    void Click(const std::string &href)
    {
        const QVariantList point =
            RunScript(widget->page(), QString("(function(){var a=[...document.querySelectorAll('a')].find("
                                              "x=>x.getAttribute('href')==='%1'); if(!a) return [];"
                                              "a.scrollIntoView({block:'center'}); var r=a.getBoundingClientRect();"
                                              "return [r.left+r.width/2, r.top+r.height/2];})()")
                                          .arg(QString::fromStdString(href)))
                .toList();
        ASSERT_EQ(point.size(), 2) << href;
        QWidget *target = widget->focusProxy();
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(point[0].toInt(), point[1].toInt()));
    }

    testsupport::TempDir data;
    PaneHost host;
    PaneView view;
    std::unique_ptr<browser::WebEnginePane> widget;
    std::unique_ptr<MainShell> shell;
    bool complete = false;
};

TEST_F(EnginePane, ViewsRenderAndTrustedClicksReachTheWindow)
{
    ShowView(ScreenGamesView);
    if (IsSkipped())
        return;
    EXPECT_THAT(Text().toStdString(), HasSubstr("Frostbound"));
    EXPECT_EQ(view.screenPointer, PointerDefault);
    EXPECT_EQ(view.widths["brwMain"], MainBrowser::PaneWidth);

    const struct {
        const char *link;
        const char *call;
    } clicks[] = {
        {"about:blank//install/x4111x", "ExecuteFile 4111 5"},
        {"about:blank//1/x4112x", "DownloadFile 4112 1 5"},
        {"about:blank//download/x4101x", "DownloadFile 4101 download 5"},
        {"about:blank//10/x4101x", "ContentLink 4101 5"},
        {"about:blank//web/x4101x", "ExtractURL 4101 5"},
    };
    for (const auto &click : clicks) {
        SCOPED_TRACE(click.link);
        host.log.clear();
        Click(click.link);
        EXPECT_TRUE(WaitFor([&] { return !host.log.empty(); }));
        EXPECT_THAT(host.log, ElementsAre(click.call));
    }
    // A click made by a script is no user's click: a user's click after it is the only one heard (the
    // engine hands the window its clicks in order, so the script's would come first).
    host.log.clear();
    RunScript(widget->page(), "document.querySelector('a[href=\"about:blank//install/x4111x\"]').click(); 1");
    Click("about:blank//1/x4112x");
    EXPECT_TRUE(WaitFor([&] { return !host.log.empty(); }));
    EXPECT_THAT(host.log, ElementsAre("DownloadFile 4112 1 5"));
    // The view is still shown: no view link navigated.
    EXPECT_EQ(widget->LocationURL(), host.games);
    EXPECT_THAT(Text().toStdString(), HasSubstr("Frostbound"));

    ShowView(ScreenDriversView);
    EXPECT_THAT(Text().toStdString(), HasSubstr("Stability in games"));
    host.log.clear();
    Click("about:blank//install/x9011x");
    EXPECT_TRUE(WaitFor([&] { return !host.log.empty(); }));
    EXPECT_THAT(host.log, ElementsAre("ExecuteFile 9011 6"));
}

// One trusted click on a view link reaches the window once, whatever happened to the view before it
// and whatever keys come after it. After the click a second one, on another link, marks the end:
// the engine hands the window its reports in order, so a repeated report of the first would come
// before it.
TEST_F(EnginePane, OneClickReachesTheWindowOnce)
{
    const struct {
        const char *what;
        std::function<void()> make;
        std::function<void()> after = {};
    } cases[] = {
        {"nothing", [] {}},
        {"the link catcher run once more in the same document",
         [this] {
             bool ran = false;
             widget->page()->runJavaScript(browser::LinkCatcherSource(), QWebEngineScript::ApplicationWorld,
                                             [&](const QVariant &) { ran = true; });
             EXPECT_TRUE(WaitFor([&] { return ran; }));
         }},
        {"the view hidden and shown, as the window does when a dialog closes",
         [this] {
             widget->hide();
             widget->show();
         }},
        {"the view loaded again over itself, as a tab does", [this] { ShowView(ScreenGamesView); }},
        {"Return pressed again and again after the click, as a key held down since a dialog comes", [] {},
         [this] {
             for (int i = 0; i < 5; ++i)
                 QTest::keyClick(widget->focusProxy(), Qt::Key_Return);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ShowView(ScreenGamesView);
        if (IsSkipped())
            return;
        c.make();
        host.log.clear();
        Click("about:blank//1/x4112x");
        if (c.after)
            c.after();
        Click("about:blank//install/x4111x");
        EXPECT_TRUE(WaitFor(
            [&] { return std::find(host.log.begin(), host.log.end(), "ExecuteFile 4111 5") != host.log.end(); }));
        EXPECT_THAT(host.log, ElementsAre("DownloadFile 4112 1 5", "ExecuteFile 4111 5"));
    }
}

// Return on the view link that has the keyboard acts on it once a keystroke; a key held down, once
// by its first press, and a key held since another window (only its repeats reach the pane) not at
// all. A repeat comes as X sends it, a release and a press stamped with one time, marked as a
// repeat by Qt or passed on as a new keystroke. A click on another link marks the end.
TEST_F(EnginePane, ReturnOnTheFocusedLinkActsOnceAKeystroke)
{
    constexpr int Repeats = 10;
    const struct {
        const char *what;
        bool firstPress;
        bool marked; // the repeats, by Qt
        int repeats;
        int keystrokes;
        std::vector<std::string> calls;
    } cases[] = {
        {"a keystroke", true, false, 0, 1, {"DownloadFile 4112 1 5"}},
        {"two keystrokes", true, false, 0, 2, {"DownloadFile 4112 1 5", "DownloadFile 4112 1 5"}},
        {"held, its repeats marked", true, true, Repeats, 1, {"DownloadFile 4112 1 5"}},
        {"held, its repeats passed on as new keystrokes", true, false, Repeats, 1, {"DownloadFile 4112 1 5"}},
        {"held since another window, its repeats marked", false, true, Repeats, 1, {}},
        {"held since another window, its repeats passed on as new keystrokes", false, false, Repeats, 1, {}},
    };
    uint64_t time = 100000; // the display's clock, in milliseconds
    const auto send = [&](QEvent::Type type, bool marked) {
        QKeyEvent key(type, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), marked);
        key.setTimestamp(time);
        QApplication::sendEvent(widget->focusProxy(), &key);
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ShowView(ScreenGamesView);
        if (IsSkipped())
            return;
        widget->activateWindow();
        widget->focusProxy()->setFocus();
        ASSERT_TRUE(WaitFor([&] {
            return RunScript(widget->page(), "var a = document.querySelector('a[href=\"about:blank//1/x4112x\"]'); a.focus();"
                                             "document.hasFocus() && document.activeElement === a")
                .toBool();
        })) << "the link never had the keyboard";
        host.log.clear();
        for (int keystroke = 0; keystroke < c.keystrokes; ++keystroke) {
            time += 500;
            if (c.firstPress)
                send(QEvent::KeyPress, false);
            for (int repeat = 0; repeat < c.repeats; ++repeat) {
                time += repeat == 0 ? 660 : 40;
                send(QEvent::KeyRelease, c.marked);
                send(QEvent::KeyPress, c.marked);
            }
            time += 30;
            send(QEvent::KeyRelease, false);
        }
        Click("about:blank//install/x4111x");
        EXPECT_TRUE(WaitFor(
            [&] { return std::find(host.log.begin(), host.log.end(), "ExecuteFile 4111 5") != host.log.end(); }));
        std::vector<std::string> expected = c.calls;
        expected.push_back("ExecuteFile 4111 5");
        EXPECT_EQ(host.log, expected);
    }
}

TEST_F(EnginePane, AChosenTemplateShowsAtOnce)
{
    ShowView(ScreenGamesView);
    if (IsSkipped())
        return;
    shell->LoadTemplates();
    view.SetListIndex("cboXSLT(0)", 1);
    host.games = host.games; // the store's file is rewritten by the real store; here only the header
    const std::string data = host.games;
    {
        std::string text;
        std::ifstream in(data);
        std::getline(in, text, '\0');
        text.replace(text.find("C:\\Kestrune\\Data\\MyGames.xslt"), 29, "VMCGames.xslt");
        std::ofstream(data, std::ios::trunc) << text;
    }
    shell->cboXSLT_Click(0);
    EXPECT_TRUE(WaitFor([&] { return Text().contains("Version Management Console"); }));
}

TEST_F(EnginePane, WrittenPagesShowTheirPictures)
{
    if (!fs::exists(fs::path(KESTRUNE_SHARE_DIR) / "images" / "offline.gif"))
        GTEST_SKIP() << "the kit's pictures are not built";
    for (const bool offline : {true, false}) {
        const std::string html = offline ? kit::BuildOfflineHTML("Kestrune", KESTRUNE_SHARE_DIR)
                                         : kit::Build404HTML("Kestrune", KESTRUNE_SHARE_DIR);
        widget->WriteDocument(html);
        EXPECT_EQ(widget->LocationURL(), "about:blank");
        const bool shown = WaitFor(
            [&] {
                return RunScript(widget->page(), "document.images.length && document.images[0].complete ? "
                                                 "document.images[0].naturalWidth : 0")
                           .toInt() > 0;
            },
            120000);
        if (!shown && offline && widget->page()->url().isEmpty())
            GTEST_SKIP() << "The web engine did not load a page within two minutes: it cannot run here";
        EXPECT_TRUE(shown) << (offline ? "offline" : "not found") << " "
                           << RunScript(widget->page(), "document.documentElement.outerHTML").toString().toStdString();
    }
}

TEST_F(EnginePane, AFailedNavigationGivesTheNotFoundPage)
{
    ShowView(ScreenGamesView);
    if (IsSkipped())
        return;
    // A loopback port that nobody listens on.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    host.loginServer = "127.0.0.1:" + std::to_string(port);
    shell->LoadBrowser("http://" + host.loginServer + "/minisite/demos.asp", ScreenDownloads, false);
    EXPECT_TRUE(WaitFor([&] { return RunScript(widget->page(), "document.title").toString().endsWith("Error"); }));
    EXPECT_EQ(view.screenPointer, PointerDefault);
    EXPECT_EQ(view.widths["brwMain"], MainBrowser::PaneWidth);
}

// Loads that end without a page, each must end as a navigate error: the not-found page shown,
// the pointer and the pane's width back (before, the pane stayed hidden behind the hourglass).
TEST_F(EnginePane, ALoadWithoutAPageEndsAsANavigateError)
{
    ShowView(ScreenGamesView);
    if (IsSkipped())
        return;
    httplib::Server server;
    server.Get("/minisite/octet.asp", [](const httplib::Request &, httplib::Response &response) {
        response.set_content("<html><body>a page sent as bytes</body></html>", "application/octet-stream");
    });
    server.Get("/minisite/zip.asp", [](const httplib::Request &, httplib::Response &response) {
        response.set_header("Content-Disposition", "attachment; filename=\"news.zip\"");
        response.set_content(std::string("PK\x03\x04", 4), "application/zip");
    });
    std::atomic<bool> stopping = false;
    server.Get("/minisite/silent.asp", [&](const httplib::Request &, httplib::Response &) {
        while (!stopping)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread serving([&] { server.listen_after_bind(); });
    host.loginServer = "127.0.0.1:" + std::to_string(port);

    // The page's own time-out ends only the silent page; the others end by what the engine makes of
    // the answer, long before theirs, and so does the view shown before each, however busy the machine.
    const struct {
        const char *page;
        std::chrono::milliseconds timeout;
    } loads[] = {
        {"/minisite/octet.asp", std::chrono::minutes(10)},
        {"/minisite/zip.asp", std::chrono::minutes(10)},
        {"/minisite/silent.asp", std::chrono::seconds(2)},
    };
    for (const auto &load : loads) {
        SCOPED_TRACE(load.page);
        widget->SetPageTimeout(std::chrono::minutes(10));
        ShowView(ScreenGamesView);
        if (IsSkipped())
            break;
        widget->SetPageTimeout(load.timeout);
        shell->LoadBrowser("http://" + host.loginServer + load.page, ScreenNews, false);
        EXPECT_TRUE(WaitFor([&] { return view.widths["brwMain"] == MainBrowser::PaneWidth && view.screenPointer == PointerDefault; },
                            120000));
        EXPECT_TRUE(WaitFor([&] { return RunScript(widget->page(), "document.title").toString().endsWith("Error"); }));
    }
    stopping = true;
    server.stop();
    serving.join();
}

// A page of the login server holding view links: clicking them does nothing.
TEST_F(EnginePane, ViewLinksInWebPagesDoNothing)
{
    httplib::Server server;
    server.Get("/minisite/demos.asp", [](const httplib::Request &, httplib::Response &response) {
        response.set_content("<html><head><title>Demos</title></head><body>"
                             "<a href=\"about:blank//install/x4111x\">install</a> "
                             "<a href=\"about:blank//1/x4112x\">download</a> "
                             "<a href=\"#ready\">ready</a> <a href=\"#done\">done</a></body></html>",
                             "text/html");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread serving([&] { server.listen_after_bind(); });
    host.loginServer = "127.0.0.1:" + std::to_string(port);
    shell->LoadBrowser("http://" + host.loginServer + "/minisite/demos.asp", ScreenDownloads, false);
    const bool loaded = WaitFor([&] { return RunScript(widget->page(), "document.title").toString() == "Demos"; }, 120000);
    if (loaded) {
        // The page takes clicks only once the engine has laid it out: a plain link that took effect
        // says so, else the clicks below could be dropped and the test pass for nothing.
        EXPECT_TRUE(WaitFor(
            [&] {
                Click("#ready");
                return WaitFor([&] { return RunScript(widget->page(), "location.hash").toString() == "#ready"; }, 500);
            },
            60000));
        host.log.clear();
        Click("about:blank//install/x4111x");
        Click("about:blank//1/x4112x");
        // A plain link clicked after them has taken effect: so have the view links, had they any.
        Click("#done");
        EXPECT_TRUE(WaitFor([&] { return RunScript(widget->page(), "location.hash").toString() == "#done"; }));
        EXPECT_THAT(host.log, IsEmpty());
        EXPECT_EQ(RunScript(widget->page(), "document.title").toString(), "Demos");
    }
    server.stop();
    serving.join();
    if (!loaded)
        GTEST_SKIP() << "The web engine did not load a page within two minutes: it cannot run here";
}

} // namespace
} // namespace Kestrune::test

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    ::testing::InitGoogleTest(&argc, argv);
    browser::RegisterViewScheme();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
