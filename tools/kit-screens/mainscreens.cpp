#include "mainscreens.h"
#include "samplehost.h"
#ifdef KESTRUNE_SCREENS_VIEWS
#include "viewscreens.h"
#endif

#include "main/frmmain.h"
#include "main/mainhost.h"
#include "services/datastores.h"
#include "session/serversession.h"

#include "kit/snapshot.h"

#include "com/error.h"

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
    SampleKit() { skin = "0"; }
};

class NoTray : public Kestrune::TrayIcon {
public:
    void SetTrayIcon(const std::string &) override {}
    void SetTrayTip(const std::string &) override {}
    bool InTray() const override { return false; }
    void SetInTray(bool) override {}
};

// A signed-in user with a folder that exists, so that no error window interrupts the load.
class SampleMainHost : public Kestrune::MainHost {
public:
    kit::KitHost &Kit() override { return kit; }
    kit::StartupLoginHost &Login() override { return kit; }
    kit::SystemMenuDates &MenuDates() override { return kit; }
    bool AutoSystemTray() override { return false; }
    std::string InterfaceSkinID() override { return kit.skin; }
    double InterfaceDPIFactor() override { return kit.factor; }
    std::string DataPath() override { return "/tmp"; }
    std::string PatchPath() override { return "/tmp"; }
    bool InterfaceEnableTooltips() override { return true; }
    bool StartupScreen() override { return true; }
    bool PluginsUseAVTool() override { return true; }
    std::string PluginsAVToolPath() override { return "/opt/FSAV/bin/fsav"; }
    std::string Username() override { return "alice@example.com"; }
    int32_t SessionID() override { return sessionID; }
    std::string LoginServer() override { return "login.kestrune.example"; }
    std::string LoginServerPage(const std::string &path) override { return "http://login.kestrune.example" + path; }
    std::string Version() override { return BuildVersion(); }
    std::string ProgramName() override { return "Kestrune"; }
    std::string IconPath() override { return {}; }
    std::string GameDataFile() override { return gameData; }
    std::string DriverDataFile() override { return driverData; }
    std::string GameTemplate() override { return "MyGames.xslt"; }
    std::string DriverTemplate() override { return "VMCDrivers.xslt"; }
    void SetGameTemplate(const std::string &) override {}
    void SetDriverTemplate(const std::string &) override {}
    bool IsConnectionOnline() override { return true; }
    void LaunchBrowser(const std::string &) override {}
    bool DriveExists(const std::string &) override { return true; }
    bool FolderExists(const std::string &) override { return true; }
    void CreateFolder(const std::string &) override {}
    std::unique_ptr<Kestrune::TrayIcon> CreateSysTray(Kestrune::TrayIconEvents &) override
    {
        return std::make_unique<NoTray>();
    }
    void CreateSystemMenu(bool, int16_t) override {}
    void DestroySystemMenu() override {}
    bool ExecuteFile(int32_t, int16_t) override { return false; }
    bool DownloadFile(int32_t, const std::string &, int16_t) override { return false; }
    bool ContentLink(int32_t, std::string &, int16_t) override { return false; }
    bool ExtractURL(int32_t &, std::string &, int16_t) override { return false; }
    void OpenMailLink(const std::string &) override {}
    bool StartupLatest() override { return false; }
    bool StartupRefresh() override { return false; }
    bool AutoRefresh() override { return false; }
    bool AutoCheckData() override { return false; }
    bool AutoDownloadData() override { return false; }
    void SetStartupScreen(bool) override {}
    std::string Now() override { return "2024-05-01 12:00:00"; }
    int32_t CountChildWindows() override { return 0; }
    bool MainWindowInFront() override { return true; }
    bool ScreenSaverOn() override { return false; }
    void PopupSystemMenu() override {}
    bool UserLogout() override { return true; }
    bool PrepareConnection() override { return true; }
    bool IsUserRegistered(const std::string &, bool) override { return true; }
    void ShowPreferences() override {}
    void ReloadUserData(bool) override {}
    void CloseApp() override {}
    // The screens run no search and no data update: their objects stay empty.
    Kestrune::DataStores &Data() override { return data; }
    session::ServerSession &Session() override { return serverSession; }
    kstConfig::Settings &Settings() override
    {
        throw com::Error(com::ObjectNotSetError, "kestrune-screens", "The screens have no settings object");
    }
    std::string SystemFolder() override { return {}; }
    bool IsLoggedIn() override { return true; }
    bool GetSearchTypes(int16_t) override { return true; }
    bool GetSearchOptions(int16_t, std::string_view) override { return true; }
    bool GetGraphicsDetails(std::string &, std::string &) override { return false; }
    bool AddEvents(std::string_view, std::string_view, xml::Document &) override { return false; }
    bool CheckEvents(xml::Document &) override { return false; }
    bool CheckDuplicates() override { return true; }
    bool CheckUpdates() override { return true; }
    int32_t UpdatePatches(int16_t) override { return 0; }
    std::string LastDatabaseUpdate() override { return "n/a"; }
    bool UpdateAutomationData(std::string_view) override { return true; }
    int32_t ShowGeneric(const std::string &, bool) override { return kit::AnswerNone; }

    SampleKit kit;
    Kestrune::DataStores data;
    session::ServerSession serverSession;
    int32_t sessionID = 1042;
    std::string gameData = "/home/alice/.local/share/kestrune/Data/gamedata.xml";
    std::string driverData = "/home/alice/.local/share/kestrune/Data/driverdata.xml";
};

// What the other parts of the window put on the screens while they work.
void Fill(Kestrune::frmMain &window, int screen)
{
    auto label = [&](const char *name, const char *text) {
        static_cast<QLabel *>(window.Control(name))->setText(QString::fromUtf8(text));
    };
    if (screen == 2) {
        label("lblGetLatest", "Downloading the latest application data from login.kestrune.example...\n\n"
                              "1.2 MB of 3.4 MB (240 KB/s), about 9 seconds left.");
        window.Control("prgGetLatest")->show();
        static_cast<QProgressBar *>(window.Control("prgGetLatest"))->setValue(36);
    }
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
    struct Shot {
        const char *name;
        int screen;
        double factor;
        const char *skin;
        int from = 1;
    };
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
    const std::string gameData = views.DataFile("main-gamedata", "gamedata.xml", "MyGames.xslt").toStdString();
    const std::string driverData = views.DataFile("main-driverdata", "driverdata.xml", "VMCDrivers.xslt").toStdString();
#endif
    for (const Shot &shot : shots) {
        SampleMainHost host;
        host.kit.factor = shot.factor;
        host.kit.skin = shot.skin;
        [[maybe_unused]] const bool dataView = shot.screen == 5 || shot.screen == 6;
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
        if (shot.screen != 1) {
            window.Shell().DisplayGraphics(shot.from);
            if (shot.screen == 5 || shot.screen == 6)
                window.Shell().LoadBrowser(shot.screen == 5 ? host.GameDataFile() : host.DriverDataFile(),
                                           int16_t(shot.screen), false);
            else
                window.Shell().DisplayGraphics(shot.screen);
        }
        Fill(window, shot.screen);
        const QString path = QString("%1/%2-%3.png").arg(folder, shot.name, shot.factor == 1.0 ? "1.0" : "0.8");
        QImage picture;
#ifdef KESTRUNE_SCREENS_VIEWS
        if (dataView) {
            window.show();
            if (!WaitForView(window)) {
                std::fprintf(stderr, "kestrune-screens: the view of %s did not load\n", shot.name);
                ++failures;
            }
            picture = kit::RenderWindow(window);
            DrawView(window, picture);
        }
#endif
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
