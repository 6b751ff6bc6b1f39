/*
 * Renders the main window's screens to PNG files, one per shot. For each shot a fresh set of
 * sample hosts gets the shot's factor and skin, the window is loaded and its shell moved to the
 * shot's screen, Fill adds the status text and list items the screen shows while working, and the
 * window is rendered and saved. When the views are built in, the games and drivers screens load
 * sample data through a real web pane, wait for it, and have the pane's picture painted over the
 * window's render. The return value counts pictures that could not be written or views that did
 * not load.
 */
#include "mainscreens.h"
#include "samplehost.h"
#ifdef KESTRUNE_SCREENS_VIEWS
#include "viewscreens.h"
#endif

#include "main/frmmain.h"
#include "main/testsupport/fakehosts.h"

#include "kit/snapshot.h"


#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>

#include <cstdio>

namespace {

// The main window's screens show the product's own skin.
class SampleKit : public SampleHost {
public:
    // The skin starts as "0"; RenderMainScreens still sets each shot's own skin on host.kit after
    // construction.
    SampleKit() { skin = "0"; }
};

// A signed-in user whose folders exist, so that no error window interrupts the load.
class SampleMainHosts : public Kestrune::test::FakeMainHosts<SampleKit> {
public:
    SampleMainHosts()
    {
        // Fixed sample values; for screens 5 and 6, when the views are built in, gameData and
        // driverData are replaced by the sample data files.
        sessionID = 1042;
        version = BuildVersion();
        useAVTool = true;
        avToolPath = "/opt/FSAV/bin/fsav";
        driverTemplate = "VMCDrivers.xslt";
        autoCheckData = false;
        inFront = true;
        gameData = "/home/alice/.local/share/kestrune/Data/gamedata.xml";
        driverData = "/home/alice/.local/share/kestrune/Data/driverdata.xml";
    }
};

// What the other parts of the window put on the screens while they work.
void Fill(Kestrune::frmMain &window, int screen)
{
    // Looks up a control by name and treats it as a QLabel; a name must belong to a label for the
    // cast to hold.
    auto label = [&](const char *name, const char *text) {
        static_cast<QLabel *>(window.Control(name))->setText(QString::fromUtf8(text));
    };
    // Screen 2: a download under way, its progress bar shown and set to 36.
    if (screen == 2) {
        label("lblGetLatest", "Downloading the latest application data from login.kestrune.example...\n\n"
                              "1.2 MB of 3.4 MB (240 KB/s), about 9 seconds left.");
        window.Control("prgGetLatest")->show();
        static_cast<QProgressBar *>(window.Control("prgGetLatest"))->setValue(36);
    }
    // Screens 3 and 4 share the same lists and counts; only the status text differs. The counts 7
    // and 3 match the two lists' item counts.
    if (screen == 3 || screen == 4) {
        auto *compared = static_cast<QListWidget *>(window.Control("lstCompareList"));
        for (const char *game : {"Arkwright Racing 2", "Brass Lanterns", "Cinder Keep", "Deepwater Tactics",
                                 "Ember Line GOTY", "Frostbound", "Gloam Harbour"})
            compared->addItem(game);
        auto *found = static_cast<QListWidget *>(window.Control("lstSearchResults"));
        for (const char *game : {"Brass Lanterns 1.04", "Deepwater Tactics 2.1.0", "Frostbound 1.0 (EU)"})
            found->addItem(game);
        label("lblSearchingCount", "7");
        label("lblFoundCount", "3");
        label("lblSearchStatus", screen == 3 ? "Searching folder:\nZ:\\home\\alice\\Games\\Frostbound\\data\\"
                                             : "Checking your installed games for changes...");
        window.Control("prgSearching")->show();
        static_cast<QProgressBar *>(window.Control("prgSearching"))->setValue(58);
    }
}

} // namespace

int RenderMainScreens(const QString &folder)
{
    // from is the screen the shell shows first; only the refresh shot changes it, to 6.
    struct Shot {
        const char *name;
        int screen;
        double factor;
        const char *skin;
        int from = 1;
    };
    // Twelve shots: every screen at 1.0, the games screen at 0.8, and four screens with other
    // skins.
    const Shot shots[] = {
        {"frmMain-1-introduction", 1, 1.0, "0"},  {"frmMain-2-dataupdate", 2, 1.0, "0"},
        {"frmMain-3-search", 3, 1.0, "0"},        {"frmMain-4-refresh", 4, 1.0, "0", 6},
        {"frmMain-5-games", 5, 1.0, "0"},         {"frmMain-6-drivers", 6, 1.0, "0"},
        {"frmMain-7-downloads", 7, 1.0, "0"},     {"frmMain-8-news", 8, 1.0, "0"},
        {"frmMain-5-games", 5, 0.8, "0"},         {"frmMain-1-introduction-opla", 1, 1.0, "OPLA001"},
        {"frmMain-6-drivers-kovex", 6, 1.0, "KVX001"}, {"frmMain-5-games-tarnwick", 5, 1.0, "QM-001"},
    };
    int failures = 0;
#ifdef KESTRUNE_SCREENS_VIEWS
    // The games and drivers views show the stores' data through the view the user chose.
    SampleViews views;
    // Written once before the loop, each with a stylesheet line naming its view, and used by every
    // data screen shot.
    const std::string gameData = views.DataFile("main-gamedata", "gamedata.xml", "MyGames.xslt").toStdString();
    const std::string driverData = views.DataFile("main-driverdata", "driverdata.xml", "VMCDrivers.xslt").toStdString();
#endif
    for (const Shot &shot : shots) {
        SampleMainHosts host;
        host.kit.factor = shot.factor;
        host.kit.skin = shot.skin;
        // Unused when the views are not built in, hence the attribute.
        [[maybe_unused]] const bool dataView = shot.screen == 5 || shot.screen == 6;
        // Left empty unless a data screen with views built in asks for the web pane.
        Kestrune::PaneFactory panes;
#ifdef KESTRUNE_SCREENS_VIEWS
        if (dataView) {
            host.gameData = gameData;
            host.driverData = driverData;
            panes = ScreenPanes();
        }
#endif
        Kestrune::frmMain window(host, nullptr, panes);
        window.Load();
        // Screen 1 stays as Load leaves it. Other screens are shown after from: the refresh shot
        // shows 6 and then 4; screens 5 and 6 are reached by loading their data file into the
        // browser with the screen number.
        if (shot.screen != 1) {
            window.Shell().DisplayGraphics(shot.from);
            if (shot.screen == 5 || shot.screen == 6)
                window.Shell().LoadBrowser(shot.screen == 5 ? host.GameDataFile() : host.DriverDataFile(),
                                           int16_t(shot.screen), false);
            else
                window.Shell().DisplayGraphics(shot.screen);
        }
        Fill(window, shot.screen);
        // E.g. "frmMain-5-games" at 0.8 is saved as "<folder>/frmMain-5-games-0.8.png".
        const QString path = QString("%1/%2-%3.png").arg(folder, shot.name, shot.factor == 1.0 ? "1.0" : "0.8");
        QImage picture;
#ifdef KESTRUNE_SCREENS_VIEWS
        if (dataView) {
            // The window is shown so the web pane loads and paints; a view that fails to load is
            // counted, yet the picture is still taken.
            window.show();
            if (!WaitForView(window)) {
                std::fprintf(stderr, "kestrune-screens: the view of %s did not load\n", shot.name);
                ++failures;
            }
            picture = kit::RenderWindow(window);
            // The pane's own picture is painted over its place in the window's render.
            DrawView(window, picture);
        }
#endif
        // Null unless the view path above rendered the window already.
        if (picture.isNull())
            picture = kit::RenderWindow(window);
        if (!picture.save(path)) {
            std::fprintf(stderr, "kestrune-screens: cannot write %s\n", qPrintable(path));
            ++failures;
        }
        window.Unload();
    }
    return failures;
}
