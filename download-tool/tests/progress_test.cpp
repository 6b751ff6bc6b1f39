// The download window's progress at the screen's pace: the figures of every chunk are kept and
// only the last before a turn of the loop is drawn, the bar is drawn again only when its length
// changes, the tool's loop turns Qt's at most once a frame; and a whole download through the real
// window still ends showing 100 %, with the server hearing each tenth.
#include "windowfixture.h"

#include "pacedloop.h"
#include "progressbar.h"

#include "session/arguments.h"
#include "kstConfig/settings.h"
#include "kstSOAP/soap.h"
#include "testserver/testserver.h"
#include "testsupport/tempdir.h"
#include "xml/xml.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

#include <random>

namespace ksdownload::test {
namespace {

QString LabelText(const frmDownload &window, const char *name)
{
    // The named control is cast to QLabel without a check, so only names of label controls may be
    // passed.
    return static_cast<QLabel *>(window.Control(name))->text();
}

TEST(DownloadProgress, OnlyTheLastFiguresBeforeATurnAreDrawn)
{
    LoadedWindow loaded;
    frmDownload &window = *loaded.window;
    // A thousand rounds of figures with no turn of the loop between them; the last caption is 1000
    // / 10 = 100, hence "100% of f.bin completed".
    for (int i = 1; i <= 1000; ++i) {
        window.SetLabel(DownloadView::Label::Time, std::to_string(i) + " sec");
        window.SetLabel(DownloadView::Label::Rate, std::to_string(i) + " KB/Sec");
        window.SetCaption(std::to_string(i / 10) + "% of f.bin completed");
    }
    // A single turn of Qt's loop draws only the figures kept last.
    QCoreApplication::processEvents();
    EXPECT_EQ(LabelText(window, "lblTime"), "1000 sec");
    EXPECT_EQ(LabelText(window, "lblRate"), "1000 KB/Sec");
    EXPECT_EQ(window.windowTitle(), "100% of f.bin completed");

    // What happens is shown at once, and the figures before it with it.
    window.SetLabel(DownloadView::Label::Time, "0 sec");
    // Checked before any turn of the loop: the source label is drawn at once, and the time label
    // kept just before it is drawn with it.
    window.SetLabel(DownloadView::Label::Source, "Download completed!");
    EXPECT_EQ(LabelText(window, "lblSource"), "Download completed!");
    EXPECT_EQ(LabelText(window, "lblTime"), "0 sec");
}

TEST(DownloadProgress, ClosingDrawsTheFiguresStillKept)
{
    LoadedWindow loaded;
    loaded.window->SetLabel(DownloadView::Label::Rate, "1.5 MB/Sec");
    loaded.window->SetCaption("100% of f.bin completed");
    // No event processing follows, so closing itself must draw the kept rate and caption.
    loaded.window->Close();
    EXPECT_EQ(LabelText(*loaded.window, "lblRate"), "1.5 MB/Sec");
    EXPECT_EQ(loaded.window->windowTitle(), "100% of f.bin completed");
}

// Counts the paint events of the object it is installed on.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint;
        // False lets every event go on to the bar, so counting changes nothing it draws.
        return false;
    }
};

TEST(DownloadProgress, TheBarIsDrawnAgainOnlyWhenItsLengthChanges)
{
    LoadedWindow loaded;
    frmDownload &window = *loaded.window;
    window.show();
    // Progress() gives a const reference, but installing a filter needs a non-const object.
    auto &bar = const_cast<ProgressBar &>(window.Progress());
    // With a maximum of a billion, the 10,240,000 bytes sent below fill only about 1 % of the bar.
    window.SetProgressMaximum(1'000'000'000);
    // Lets the painting that follows show() happen before the counter is installed, so only paints
    // of the progress are counted.
    QCoreApplication::processEvents();
    PaintCounter counter;
    bar.installEventFilter(&counter);
    // 10,000 chunks of 1 KiB, a turn of the loop after each: the bar grows by about 3 pixels.
    for (int64_t chunk = 1; chunk <= 10'000; ++chunk) {
        window.SetProgressValue(chunk * 1024);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(bar.Value(), 10'240'000);
    EXPECT_GT(counter.paints, 0);
    // Ten thousand values were set, yet fewer than 20 paints happened: only a change of the drawn
    // length repaints.
    EXPECT_LT(counter.paints, 20);
    window.SetProgressValue(1'000'000'000);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar.Value(), bar.Maximum());
}

TEST(PacedLoop, TurnsQtsLoopAtMostOnceAFrame)
{
    int ran = 0;
    // A frame of one hour, so both calls below fall within one frame.
    PacedLoop hourly(std::chrono::hours(1));
    QTimer::singleShot(0, [&] { ++ran; });
    hourly.ProcessPending();
    EXPECT_EQ(ran, 1);
    QTimer::singleShot(0, [&] { ++ran; });
    hourly.ProcessPending();
    // The second call inside the frame skips Qt's loop, leaving the timer pending.
    EXPECT_EQ(ran, 1) << "a second turn within the frame";
    // Qt's own processEvents is not paced, so it runs the pending timer.
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 2);

    // Posted work and timers go through Qt's own loop.
    PacedLoop always(std::chrono::nanoseconds(0));
    bool posted = false, ticked = false;
    always.Post([&] { posted = true; });
    always.StartTimer(std::chrono::milliseconds(0), [&] { ticked = true; });
    const loop::TimerId stopped = always.StartTimer(std::chrono::milliseconds(0), [] { FAIL() << "stopped timer ran"; });
    always.StopTimer(stopped);
    always.ProcessPending();
    EXPECT_TRUE(posted);
    EXPECT_TRUE(ticked);
    // The screen's frame duration must be a positive span.
    EXPECT_GT(PacedLoop::ScreenFrame().count(), 0);
}

// The program with its real window over the test server, on the paced loop.
TEST(DownloadProgress, AWholeDownloadEndsAtAHundredPercentAndTheServerHearsEachTenth)
{
    // 1,048,909 bytes; shown with "###.###" it is 1.0003 MB, which prints as "1 MB".
    constexpr size_t kSize = 1024 * 1024 + 333;
    std::string content(kSize, '\0');
    std::mt19937 random(43);
    for (char &c : content)
        c = static_cast<char>(random());
    testsupport::TempDir temp{"ksdprogress"};
    testserver::TestServer server(testserver::ServerOptions{0, nullptr, nullptr});
    server.SetValidators(testserver::Validators::ETag);
    server.AddFile("/files/patch-7.exe", content);
    const std::string destination = temp.Folder("Downloads") + "/patch-7.exe";
    // Each call makes settings kept in the temporary folder, without syncing to disk.
    const auto settings = [&] {
        kstConfig::SettingsEnvironment environment;
        environment.registryFolder = temp / "registry";
        environment.programFolder = temp.Path();
        environment.syncToDisk = false;
        return std::make_unique<kstConfig::Settings>(environment);
    };

    ToolKitHost host(1.0, "0");
    FakeMessages messages;
    frmDownload *window = nullptr;
    ToolEnvironment environment = DefaultEnvironment();
    environment.commandLine = {session::WriteArgumentFile({"42", "7", server.Url("/files/patch-7.exe"), destination, "Game",
                                                  server.Domain(), "Test Server", "demo", "0"},
                                                 temp / "args")
                                   .string()};
    environment.newSettings = settings;
    environment.newSOAP = [] { return std::make_unique<kstSOAP::SOAP>(); };
    environment.messages = &messages;
    environment.waitForEvents = [] { QCoreApplication::processEvents(); };
    // The program owns the made window; the raw pointer is read only inside the block below, while
    // the program is alive.
    environment.newView = [&](DownloadSession &session) {
        auto made = std::make_unique<frmDownload>(host, session);
        made->Load();
        window = made.get();
        return made;
    };
    PacedLoop paced;
    // The paced loop is installed before the program exists and removed only after the program is
    // destroyed at the block's end.
    loop::Install(&paced);
    {
        Program program(std::move(environment));
        // The host knows the program only while Main runs.
        host.SetProgram(&program);
        program.Main();
        host.SetProgram(nullptr);

        EXPECT_EQ(testsupport::TempDir::ReadFile(destination), content);
        EXPECT_TRUE(messages.shown.empty());
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->windowTitle(), "100% of patch-7.exe completed");
        EXPECT_EQ(window->Progress().Value(), static_cast<int64_t>(kSize));
        EXPECT_EQ(window->Progress().Maximum(), static_cast<int64_t>(kSize));
        EXPECT_TRUE(LabelText(*window, "lblTime").endsWith("(1 MB of 1 MB copied)")) << LabelText(*window, "lblTime").toStdString();
        EXPECT_EQ(LabelText(*window, "lblSource"), "Download completed!");
    }
    loop::Install(nullptr);

    std::vector<double> updates;
    std::vector<std::string> ends;
    for (const std::string &text : server.ServiceRequests()) {
        xml::Document document;
        // Service bodies that are not XML are skipped.
        if (!document.LoadXml(text))
            continue;
        const xml::Node root = document.DocumentElement();
        if (root.NodeName() == "kst_download_update")
            updates.push_back(std::stod(root.GetAttribute("bytes").value_or("0")));
        if (root.NodeName() == "kst_download_end")
            ends.push_back(root.GetAttribute("status_id").value_or(""));
    }
    // One update at each tenth: the percentage is rounded, so a tenth is heard from half a percent
    // before it.
    ASSERT_EQ(updates.size(), 10u);
    for (size_t i = 0; i < updates.size(); ++i) {
        // For i = 0 the percentage must lie in [9.5, 11); with kSize 1,048,909, 9.5 % is about
        // 99,646 bytes.
        EXPECT_GE(updates[i] * 100 / kSize, 10.0 * (i + 1) - 0.5) << "update " << i;
        EXPECT_LT(updates[i] * 100 / kSize, 10.0 * (i + 1) + 1) << "update " << i;
    }
    // Exactly one end report, with status 2, as for a whole download.
    EXPECT_EQ(ends, std::vector<std::string>{"2"});
}

} // namespace
} // namespace ksdownload::test
