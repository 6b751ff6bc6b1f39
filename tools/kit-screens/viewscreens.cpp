/*
 * Runs the browser pane's views for the screenshots. PrepareViewScreens must run before the
 * application is built; SampleViews copies the stylesheets and the sample XML into its own folder,
 * where DataFile writes data files that name a chosen stylesheet, so the relative link resolves
 * beside them. ScreenPanes lets the main window build a real web pane, and WaitForView and
 * DrawView wait for that pane and paint it into the window's picture. RenderViewScreens loads each
 * view by itself at two heights. Waiting keeps Qt's event loop running, since loading and painting
 * happen only while events are processed.
 */
#include "viewscreens.h"

#include "browser/webenginepane.h"

#include "kit/shared.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QWebEnginePage>

#include <cstdio>

// The flags are set only if the caller set none.
void PrepareViewScreens()
{
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    browser::RegisterViewScheme();
}

namespace {

// Processes events up to 20 ms at a time until done() holds or ms milliseconds pass, then returns
// done(). With a predicate that is never true it just lets the events of ms milliseconds run.
bool Wait(const std::function<bool()> &done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

} // namespace

// Fills the object's folder with every .xslt and .xsl view and every .xml sample, copied from the
// two folders the build names.
SampleViews::SampleViews()
{
    const QDir views(KESTRUNE_VIEWS_DIR);
    const QDir samples(KESTRUNE_VIEW_SAMPLES);
    for (const QString &file : views.entryList({"*.xslt", "*.xsl"}, QDir::Files))
        QFile::copy(views.filePath(file), m_folder.filePath(file));
    for (const QString &file : samples.entryList({"*.xml"}, QDir::Files))
        QFile::copy(samples.filePath(file), m_folder.filePath(file));
}

// Replaces everything up to the first "?>", normally the XML declaration, with a stylesheet line
// naming sheet, and writes the result as name + ".xml" beside the copied views. "<?xml
// version='1.0'?><root/>" with "MyGames.xslt" becomes "<?xml-stylesheet type=\"text/xsl\"
// href=\"MyGames.xslt\"?><root/>". Returns the new file's path.
QString SampleViews::DataFile(const QString &name, const char *data, const char *sheet)
{
    QFile source(m_folder.filePath(data));
    source.open(QIODevice::ReadOnly);
    QByteArray text = source.readAll();
    text = "<?xml-stylesheet type=\"text/xsl\" href=\"" + QByteArray(sheet) + "\"?>" +
           text.mid(text.indexOf("?>") + 2);
    const QString file = m_folder.filePath(name + ".xml");
    QFile target(file);
    target.open(QIODevice::WriteOnly);
    target.write(text);
    return file;
}

Kestrune::PaneFactory ScreenPanes()
{
    // Only the pane named "brwMain" gets a web pane, owned by its parent; every other name gets an
    // empty PaneWidget.
    return [](QWidget *parent, std::string_view name) {
        if (name != "brwMain")
            return Kestrune::PaneWidget{};
        auto *pane = new browser::WebEnginePane(parent, [] { return kit::SharedFolder().toStdString(); });
        return Kestrune::PaneWidget{pane, pane};
    };
}

// Waits up to 60 seconds for the window's first web pane to finish loading, then 400 ms more; true
// only if the load reported success. Without a pane it returns false at once.
bool WaitForView(QWidget &window)
{
    auto *pane = window.findChild<browser::WebEnginePane *>();
    if (pane == nullptr)
        return false;
    bool loaded = false;
    QObject::connect(pane->page(), &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
    Wait([&] { return loaded; }, 60000);
    Wait([] { return false; }, 400); // the first paint after the load
    return loaded;
}

// Skipped when the window has no pane or the pane is hidden; otherwise the pane's grab is drawn at
// the pane's offset within the window.
void DrawView(QWidget &window, QImage &picture)
{
    auto *pane = window.findChild<browser::WebEnginePane *>();
    if (pane == nullptr || !pane->isVisible())
        return;
    QPainter painter(&picture);
    painter.drawPixmap(pane->mapTo(&window, QPoint(0, 0)), pane->grab());
}

// Five views, each loaded twice into its own pane, 528 by 401 and 528 by 1100: ten pictures.
// Returns how many could not be loaded or saved.
int RenderViewScreens(const QString &folder)
{
    SampleViews data;
    struct Shot {
        const char *name;
        const char *data;
        const char *sheet;
    };
    const Shot shots[] = {
        {"view-MyGames", "gamedata.xml", "MyGames.xslt"},       {"view-VMCGames", "gamedata.xml", "VMCGames.xslt"},
        {"view-MyDrivers", "driverdata.xml", "MyDrivers.xslt"}, {"view-VMCDrivers", "driverdata.xml", "VMCDrivers.xslt"},
        {"view-Results", "results.xml", "Results.xslt"},
    };
    int failures = 0;
    for (const Shot &shot : shots) {
        // Each shot's data names its own view.
        const QString file = data.DataFile(shot.name, shot.data, shot.sheet);
        for (const bool whole : {false, true}) {
            browser::WebEnginePane pane(nullptr, [] { return kit::SharedFolder().toStdString(); });
            pane.resize(528, whole ? 1100 : 401);
            pane.show();
            bool loaded = false;
            // Any finished load counts here, whatever its result.
            QObject::connect(pane.page(), &QWebEnginePage::loadFinished, [&](bool) { loaded = true; });
            pane.Navigate2(file.toStdString());
            Wait([&] { return loaded; }, 60000);
            Wait([] { return false; }, 400); // the first paint after the load
            // The tall pass adds "-whole": "view-MyGames-whole.png".
            const QString path = QString("%1/%2%3.png").arg(folder, shot.name, whole ? "-whole" : "");
            if (!loaded || !pane.grab().save(path)) {
                std::fprintf(stderr, "kestrune-screens: cannot render %s\n", qPrintable(path));
                ++failures;
            }
        }
    }
    return failures;
}
