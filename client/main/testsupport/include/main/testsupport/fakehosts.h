// One small fake for each host of the main window's parts (mainhosts.h). Each answers from fields
// a test sets and writes what it was asked to do into one shared record, so a test reads the
// order of the calls across the parts. FakeMainHosts puts the six together over one kit host.
#pragma once

#include "main/browserpane.h"
#include "main/mainhosts.h"

#include "kit/kithost.h"
#include "services/datastores.h"
#include "session/serversession.h"
#include "testsupport/tempdir.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kit {
class StartupLoginHost;
class SystemMenuDates;
}
namespace kstConfig {
class Settings;
}

namespace Kestrune::test {

// What the fakes share: the calls they were asked to make, in order, and the server session's
// identifier (above 0 while a user is logged in).
struct FakeRecord {
    FakeRecord() = default;
    // One record for the fakes that share it: never copied.
    FakeRecord(const FakeRecord &) = delete;
    FakeRecord &operator=(const FakeRecord &) = delete;

    std::vector<std::string> log;
    int32_t sessionID = 0;
};

// The client's objects over a temporary folder, as CreateObjects and the start make them: the
// stores on their files (none written yet), empty documents, a settings object of its own and a
// server object that is pointed at no server.
struct HostObjects {
    HostObjects();
    ~HostObjects();

    testsupport::TempDir folder{"mainhost"};
    DataStores data;
    session::ServerSession session;
    std::unique_ptr<kstConfig::Settings> settings;
};

class FakePane : public BrowserPane {
public:
    void SetEvents(BrowserPaneEvents *e) override { events = e; }
    void Navigate2(const std::string &url) override { calls.push_back("Navigate2 " + url); }
    void Stop() override { calls.push_back("Stop"); }
    void Refresh() override { calls.push_back("Refresh"); }
    void GoBack() override { calls.push_back("GoBack"); }
    void GoForward() override { calls.push_back("GoForward"); }
    std::string LocationURL() const override { return location; }
    void WriteDocument(const std::string &html) override { calls.push_back("Write " + html); }
    void SetOption(BrowserOption option, bool value) override { options[option] = value; }
    void DeleteUrlCacheEntry(const std::string &url) override { dropped.push_back(url); }

    BrowserPaneEvents *events = nullptr;
    std::string location;
    // The cache entries dropped, in order.
    std::vector<std::string> dropped;
    std::vector<std::string> calls;
    std::map<BrowserOption, bool> options;
};

class FakeTray : public TrayIcon {
public:
    explicit FakeTray(std::vector<std::string> &log) : log(log) {}
    ~FakeTray() override { log.push_back("tray gone"); }
    void SetTrayIcon(const std::string &path) override { log.push_back("TrayIcon " + path); }
    void SetTrayTip(const std::string &tip) override { log.push_back("TrayTip " + tip); }
    bool InTray() const override { return inTray; }
    void SetInTray(bool value) override
    {
        inTray = value;
        log.push_back(value ? "InTray on" : "InTray off");
    }
    std::vector<std::string> &log;
    bool inTray = false;
};

class FakeProgramHost : public ProgramHost, public virtual FakeRecord {
public:
    explicit FakeProgramHost(kit::KitHost &kit) : m_kit(kit) {}
    kit::KitHost &Kit() override { return m_kit; }
    std::string ProgramName() override { return "Kestrune"; }
    std::string Now() override { return now; }
    double Seconds() override { return seconds(); }
    bool IsConnectionOnline() override { return online; }
    std::string GameDataFile() override { return gameData; }

    std::string now = "2024-05-01 12:00:00";
    // The real clock unless a test sets its own.
    std::function<double()> seconds = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    bool online = true;
    std::string gameData = "C:\\Data\\gamedata.xml";

private:
    kit::KitHost &m_kit;
};

class FakeShellHost : public ShellHost, public virtual FakeRecord {
public:
    std::string DataPath() override { return dataPath; }
    std::string PatchPath() override { return patchPath; }
    bool InterfaceEnableTooltips() override { return tooltips; }
    bool StartupScreen() override { return startupScreen; }
    bool PluginsUseAVTool() override { return useAVTool; }
    std::string PluginsAVToolPath() override { return avToolPath; }
    std::string Username() override { return username; }
    std::string GameTemplate() override { return gameTemplate; }
    std::string DriverTemplate() override { return driverTemplate; }
    void SetGameTemplate(const std::string &file) override { gameTemplate = file; }
    void SetDriverTemplate(const std::string &file) override { driverTemplate = file; }
    // The drive part of the path among drives.
    bool DriveExists(const std::string &path) override;
    bool FolderExists(const std::string &path) override { return folders.contains(path); }
    // Into an existing parent only, as the desktop's own does.
    void CreateFolder(const std::string &path) override;

    std::string dataPath = "C:\\Kestrune\\Data";
    std::string patchPath = "C:\\Kestrune\\Patches";
    bool tooltips = true;
    bool startupScreen = true;
    bool useAVTool = false;
    std::string avToolPath;
    std::string username = "alice@example.com";
    std::string gameTemplate = "MyGames.xslt";
    std::string driverTemplate = "MyDrivers.xslt";
    std::set<std::string> drives{"C:"};
    std::set<std::string> folders{"C:\\Kestrune", "C:\\Kestrune\\Data", "C:\\Kestrune\\Patches"};
    std::vector<std::string> created;
};

class FakeBrowserHost : public BrowserHost, public virtual FakeRecord {
public:
    explicit FakeBrowserHost(kit::KitHost &kit) : m_kit(kit) {}
    // The kit host's skin, counted.
    std::string InterfaceSkinID() override;
    double InterfaceDPIFactor() override { return m_kit.InterfaceDPIFactor(); }
    std::string DriverDataFile() override { return driverData; }
    void ReloadUserData(bool drivers) override
    {
        log.push_back(drivers ? "ReloadUserData drivers" : "ReloadUserData games");
    }
    std::string LoginServer() override { return loginServer; }
    std::string LoginServerPage(const std::string &path) override { return loginScheme + "://" + loginServer + path; }
    void LaunchBrowser(const std::string &url) override { launched.push_back(url); }
    void OpenMailLink(const std::string &address) override { log.push_back("OpenMailLink " + address); }
    bool ExecuteFile(int32_t updateID, int16_t view) override;
    bool DownloadFile(int32_t linkID, const std::string &action, int16_t view) override;
    // Both answer from pages.
    bool ContentLink(int32_t linkID, std::string &url, int16_t view) override;
    bool ExtractURL(int32_t &linkID, std::string &url, int16_t view) override;

    std::string driverData = "C:\\Data\\driverdata.xml";
    std::string loginServer = "login.kestrune.example";
    std::string loginScheme = "http";
    std::vector<std::string> launched;
    int skinReads = 0;
    // The pages the link services know, by link identifier.
    std::map<int32_t, std::string> pages;

private:
    bool Page(int32_t linkID, std::string &url) const;

    kit::KitHost &m_kit;
};

class FakeTrayHost : public TrayHost, public virtual FakeRecord {
public:
    FakeTrayHost(kit::StartupLoginHost &login, kit::SystemMenuDates &dates) : m_login(login), m_dates(dates) {}
    kit::StartupLoginHost &Login() override { return m_login; }
    kit::SystemMenuDates &MenuDates() override { return m_dates; }
    bool AutoSystemTray() override { return autoSystemTray; }
    bool StartupLatest() override { return startupLatest; }
    bool StartupRefresh() override { return startupRefresh; }
    bool AutoRefresh() override { return autoRefresh; }
    bool AutoCheckData() override { return autoCheckData; }
    bool AutoDownloadData() override { return autoDownloadData; }
    int32_t SessionID() override { return sessionID; }
    std::string Version() override { return version; }
    std::string IconPath() override { return "/share/KS.ico"; }
    // A FakeTray writing into the record.
    std::unique_ptr<TrayIcon> CreateSysTray(TrayIconEvents &events) override;
    void CreateSystemMenu(bool busy, int16_t job) override;
    void DestroySystemMenu() override { log.push_back("DestroySystemMenu"); }
    void PopupSystemMenu() override { log.push_back("PopupSystemMenu"); }
    int32_t CountChildWindows() override { return childWindows; }
    bool MainWindowInFront() override { return inFront; }
    bool ScreenSaverOn() override { return screenSaver; }
    void CloseApp() override { log.push_back("CloseApp"); }

    bool autoSystemTray = false;
    bool startupLatest = false;
    bool startupRefresh = false;
    bool autoRefresh = false;
    bool autoCheckData = true;
    bool autoDownloadData = false;
    std::string version = "v1.8";
    int32_t childWindows = 0;
    bool inFront = false;
    bool screenSaver = false;

private:
    kit::StartupLoginHost &m_login;
    kit::SystemMenuDates &m_dates;
};

// The client's objects lent to the run are real ones over a temporary folder (HostObjects); the
// client's routines are recorded and answer as a run without findings would.
class FakeSearchRunHost : public SearchRunHost, public virtual FakeRecord {
public:
    // The objects the run is lent: those below unless a test lends others.
    virtual RunObjects Objects() { return {objects.data, objects.session, *objects.settings}; }
    std::string SystemFolder() override { return "C:\\Windows\\System32\\"; }
    bool IsLoggedIn() override { return sessionID > 0; }
    // Loads searchTypes as the search types of the run.
    bool GetSearchTypes(int16_t view) override;
    bool GetSearchOptions(int16_t view, std::string_view appType) override;
    bool GetGraphicsDetails(std::string &driverPath, std::string &description) override;
    bool AddEvents(std::string_view type, std::string_view resultXML, xml::Document &events) override;
    bool CheckEvents(xml::Document &events) override;
    bool CheckDuplicates() override;
    bool CheckUpdates() override;
    std::optional<int32_t> UpdatePatches(int16_t view) override;
    std::string LastDatabaseUpdate() override { return "n/a"; }
    bool UpdateAutomationData(std::string_view lastCheck) override;
    // Ends the session.
    bool UserLogout() override;
    void ShowPreferences() override;
    int32_t ShowGeneric(const std::string &text, bool question) override;

    HostObjects objects;
    std::string searchTypes = "<kst_searchtypes/>";
    std::function<void()> onPreferences;
    // The texts the message window showed, and the answer to its questions (No unless set).
    std::vector<std::string> generic;
    int32_t genericAnswer = kit::AnswerNo;
};

class FakeCommandsHost : public CommandsHost, public virtual FakeRecord {
public:
    void SetStartupScreen(bool show) override { log.push_back(std::string("StartupScreen ") + (show ? "on" : "off")); }
    bool PrepareConnection() override
    {
        log.push_back("PrepareConnection");
        return true;
    }
    bool IsUserRegistered(const std::string &user, bool signUp) override
    {
        log.push_back("IsUserRegistered " + user + (signUp ? " signup" : ""));
        return true;
    }
};

// The kit host every fake below answers through; it comes first so that it is made before them.
template <typename Kit>
struct KitOf {
    Kit kit;
};

// The six fakes over one record and one kit host (kit::KitHost with the start-up login and the
// tray menu's dates), handed to the shell or the window as its hosts.
template <typename Kit>
class FakeMainHosts : public KitOf<Kit>,
                      public FakeProgramHost,
                      public FakeShellHost,
                      public FakeBrowserHost,
                      public FakeTrayHost,
                      public FakeSearchRunHost,
                      public FakeCommandsHost {
public:
    FakeMainHosts()
        : FakeProgramHost(this->kit), FakeBrowserHost(this->kit), FakeTrayHost(this->kit, this->kit)
    {
    }
    FakeMainHosts(const FakeMainHosts &) = delete;
    FakeMainHosts &operator=(const FakeMainHosts &) = delete;

    MainHosts Hosts() { return {*this, *this, *this, *this, *this, *this, Objects()}; }
    operator MainHosts() { return Hosts(); }
};

} // namespace Kestrune::test
