// A window and a host that record what the main window's logic does.
#pragma once

#include "main/mainhost.h"
#include "main/mainview.h"

#include "fakehost.h"

#include "com/error.h"
#include "services/datastores.h"
#include "session/serversession.h"
#include "testsupport/tempdir.h"
#include "xml/xml.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace kstConfig {
class Settings;
}

namespace Kestrune::test {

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

// The kit's recording host, without an account, in the product's own skin.
class FakeKit : public ::FakeHost {
public:
    FakeKit()
    {
        username.clear();
        password.clear();
        skin = "0";
    }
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

class FakeHost : public MainHost {
public:
    kit::KitHost &Kit() override { return kit; }
    kit::StartupLoginHost &Login() override { return kit; }
    kit::SystemMenuDates &MenuDates() override { return kit; }
    bool AutoSystemTray() override { return autoSystemTray; }
    std::string InterfaceSkinID() override
    {
        ++skinReads;
        return kit.skin;
    }
    double InterfaceDPIFactor() override { return kit.factor; }
    std::string DataPath() override { return dataPath; }
    std::string PatchPath() override { return patchPath; }
    bool InterfaceEnableTooltips() override { return tooltips; }
    bool StartupScreen() override { return startupScreen; }
    bool PluginsUseAVTool() override { return useAVTool; }
    std::string PluginsAVToolPath() override { return avToolPath; }
    std::string Username() override { return username; }
    int32_t SessionID() override { return sessionID; }
    std::string LoginServer() override { return loginServer; }
    std::string LoginServerPage(const std::string &path) override { return loginScheme + "://" + loginServer + path; }
    std::string Version() override { return "v1.8"; }
    std::string ProgramName() override { return "Kestrune"; }
    std::string IconPath() override { return "/share/KS.ico"; }
    std::string GameDataFile() override { return "C:\\Data\\gamedata.xml"; }
    std::string DriverDataFile() override { return "C:\\Data\\driverdata.xml"; }
    std::string GameTemplate() override { return gameTemplate; }
    std::string DriverTemplate() override { return driverTemplate; }
    void SetGameTemplate(const std::string &file) override { gameTemplate = file; }
    void SetDriverTemplate(const std::string &file) override { driverTemplate = file; }
    bool IsConnectionOnline() override { return online; }
    void LaunchBrowser(const std::string &url) override { launched.push_back(url); }
    bool DriveExists(const std::string &path) override;
    bool FolderExists(const std::string &path) override { return folders.contains(path); }
    void CreateFolder(const std::string &path) override;
    std::unique_ptr<TrayIcon> CreateSysTray(TrayIconEvents &) override
    {
        log.push_back("SysTray");
        return std::make_unique<FakeTray>(log);
    }
    void CreateSystemMenu(bool busy, int16_t job) override
    {
        log.push_back("CreateSystemMenu " + std::to_string(busy) + " " + std::to_string(job));
    }
    void DestroySystemMenu() override { log.push_back("DestroySystemMenu"); }
    bool ExecuteFile(int32_t updateID, int16_t view) override
    {
        log.push_back("ExecuteFile " + std::to_string(updateID) + " " + std::to_string(view));
        return true;
    }
    bool DownloadFile(int32_t linkID, const std::string &action, int16_t view) override
    {
        log.push_back("DownloadFile " + std::to_string(linkID) + " " + action + " " + std::to_string(view));
        return true;
    }
    bool ContentLink(int32_t linkID, std::string &url, int16_t view) override
    {
        log.push_back("ContentLink " + std::to_string(linkID) + " " + std::to_string(view));
        const auto page = pages.find(linkID);
        if (page == pages.end())
            return false;
        url = page->second;
        return true;
    }
    bool ExtractURL(int32_t &linkID, std::string &url, int16_t view) override
    {
        log.push_back("ExtractURL " + std::to_string(linkID) + " " + std::to_string(view));
        const auto page = pages.find(linkID);
        if (page == pages.end())
            return false;
        url = page->second;
        return true;
    }
    void OpenMailLink(const std::string &address) override { log.push_back("OpenMailLink " + address); }
    bool StartupLatest() override { return startupLatest; }
    bool StartupRefresh() override { return startupRefresh; }
    bool AutoRefresh() override { return autoRefresh; }
    bool AutoCheckData() override { return autoCheckData; }
    bool AutoDownloadData() override { return autoDownloadData; }
    void SetStartupScreen(bool show) override { log.push_back(std::string("StartupScreen ") + (show ? "on" : "off")); }
    std::string Now() override { return now; }
    int32_t CountChildWindows() override { return childWindows; }
    bool MainWindowInFront() override { return inFront; }
    bool ScreenSaverOn() override { return screenSaver; }
    void PopupSystemMenu() override { log.push_back("PopupSystemMenu"); }
    bool UserLogout() override
    {
        log.push_back("UserLogout");
        sessionID = 0;
        return true;
    }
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
    void ShowPreferences() override
    {
        log.push_back("ShowPreferences");
        if (onPreferences)
            onPreferences();
    }
    void ReloadUserData(bool drivers) override { log.push_back(drivers ? "ReloadUserData drivers" : "ReloadUserData games"); }
    void CloseApp() override { log.push_back("CloseApp"); }
    DataStores &Data() override { return objects.data; }
    session::ServerSession &Session() override { return objects.session; }
    kstConfig::Settings &Settings() override { return *objects.settings; }
    std::string SystemFolder() override { return "C:\\Windows\\System32\\"; }
    bool IsLoggedIn() override { return sessionID > 0; }
    // Loads searchTypes as the search types of the run.
    bool GetSearchTypes(int16_t view) override
    {
        log.push_back("GetSearchTypes " + std::to_string(view));
        objects.data.SearchTypesDOM().LoadXml(searchTypes);
        return true;
    }
    bool GetSearchOptions(int16_t view, std::string_view appType) override
    {
        log.push_back("GetSearchOptions " + std::to_string(view) + " " + std::string(appType));
        return true;
    }
    bool GetGraphicsDetails(std::string &, std::string &) override
    {
        log.push_back("GetGraphicsDetails");
        return false;
    }
    bool AddEvents(std::string_view type, std::string_view, xml::Document &) override
    {
        log.push_back("AddEvents " + std::string(type));
        return false;
    }
    bool CheckEvents(xml::Document &) override
    {
        log.push_back("CheckEvents");
        return false;
    }
    bool CheckDuplicates() override
    {
        log.push_back("CheckDuplicates");
        return true;
    }
    bool CheckUpdates() override
    {
        log.push_back("CheckUpdates");
        return true;
    }
    int32_t UpdatePatches(int16_t view) override
    {
        log.push_back("UpdatePatches " + std::to_string(view));
        return 0;
    }
    std::string LastDatabaseUpdate() override { return "n/a"; }
    bool UpdateAutomationData(std::string_view lastCheck) override
    {
        log.push_back("UpdateAutomationData " + std::string(lastCheck));
        return true;
    }
    int32_t ShowGeneric(const std::string &text, bool question) override
    {
        generic.push_back(text);
        return question ? genericAnswer : kit::AnswerOK;
    }

    bool startupLatest = false;
    bool startupRefresh = false;
    bool autoRefresh = false;
    bool autoCheckData = true;
    bool autoDownloadData = false;
    std::string now = "2024-05-01 12:00:00";
    int32_t childWindows = 0;
    bool inFront = false;
    bool screenSaver = false;
    std::function<void()> onPreferences;

    FakeKit kit;
    bool autoSystemTray = false;
    std::string dataPath = "C:\\Kestrune\\Data";
    std::string patchPath = "C:\\Kestrune\\Patches";
    bool tooltips = true;
    bool startupScreen = true;
    bool useAVTool = false;
    std::string avToolPath;
    std::string username = "alice@example.com";
    int32_t sessionID = 0;
    std::string loginServer = "login.kestrune.example";
    std::string loginScheme = "http";
    std::string gameTemplate = "MyGames.xslt";
    std::string driverTemplate = "MyDrivers.xslt";
    bool online = true;
    std::set<std::string> drives{"C:"};
    std::set<std::string> folders{"C:\\Kestrune", "C:\\Kestrune\\Data", "C:\\Kestrune\\Patches"};
    std::vector<std::string> created;
    std::vector<std::string> launched;
    std::vector<std::string> log;
    int skinReads = 0;
    // The pages the link services know, by link identifier.
    std::map<int32_t, std::string> pages;
    HostObjects objects;
    std::string searchTypes = "<kst_searchtypes/>";
    // The texts the message window showed, and the answer to its questions (No unless set).
    std::vector<std::string> generic;
    int32_t genericAnswer = kit::AnswerNo;
};

class FakeView : public MainView {
public:
    void SetVisible(std::string_view control, bool visible) override { this->visible[std::string(control)] = visible; }
    void SetPicture(std::string_view target, std::string_view source) override
    {
        const auto held = pictures.find(source);
        pictures[std::string(target)] = held != pictures.end() ? held->second : std::string(source);
        ++pictureAssignments;
    }
    void ClearPicture(std::string_view target) override { pictures[std::string(target)] = ""; }
    void SetRect(std::string_view control, kit::TwipRect rect) override { rects[std::string(control)] = rect; }
    void SetCaption(std::string_view control, const std::string &text) override { captions[std::string(control)] = text; }
    void SetForeColor(std::string_view control, int32_t colour) override { colours[std::string(control)] = colour; }
    int32_t ListIndex(std::string_view list) override;
    void SetListIndex(std::string_view list, int32_t index) override;
    void ClearList(std::string_view list) override { lists[std::string(list)].clear(); }
    void AddItem(std::string_view list, const std::string &text) override { lists[std::string(list)].push_back(text); }
    bool WindowVisible() override { return shown; }
    std::string ControlUnderCursor() override { return under; }
    void SetMousePointer(int16_t value) override { pointer = value; }
    void SetScreenPointer(int16_t value) override { screenPointer = value; }
    void SetWidth(std::string_view control, int32_t twips) override
    {
        widths[std::string(control)] = twips;
        widthLog.push_back(std::string(control) + " " + std::to_string(twips));
    }
    void AddToolTip(std::string_view control, const std::string &text) override
    {
        tips.emplace_back(std::string(control), text);
    }
    void SetKeyPreview(bool on) override { keyPreview = on; }
    void ShowErrorWindow(const std::string &title, const std::string &message) override;
    void ReleaseRegion() override { log.push_back("ReleaseRegion"); }
    BrowserPane &brwMain() override { return main; }
    BrowserPane &brwBrand() override { return brand; }
    void ShowWindow(bool normal) override { log.push_back(normal ? "ShowWindow normal" : "ShowWindow"); }
    void HideWindow() override { log.push_back("HideWindow"); }
    void MinimiseWindow() override { log.push_back("MinimiseWindow"); }
    void BringToFront() override { log.push_back("BringToFront"); }
    void ShowAboutWindow() override { log.push_back("ShowAboutWindow"); }
    void ShowLoginWindow() override { log.push_back("ShowLoginWindow"); }
    bool Checked(std::string_view control) override { return checked[std::string(control)]; }
    void SetChecked(std::string_view control, bool value) override { checked[std::string(control)] = value; }

    bool IsVisible(const std::string &control) const
    {
        const auto it = visible.find(control);
        return it != visible.end() && it->second;
    }
    std::set<std::string> Shown() const;

    std::map<std::string, bool, std::less<>> visible;
    std::map<std::string, std::string, std::less<>> pictures;
    std::map<std::string, kit::TwipRect> rects;
    std::map<std::string, std::string> captions;
    std::map<std::string, int32_t> colours;
    std::map<std::string, std::vector<std::string>> lists;
    std::map<std::string, int32_t> selected;
    std::map<std::string, bool> checked;
    std::vector<std::pair<std::string, std::string>> tips;
    std::vector<std::string> errorWindows; // "title|message" at each show
    std::vector<std::string> log;
    // A list choice raises the list's click, as the window's lists do.
    std::function<void(std::string_view, int32_t)> onListClick;
    bool shown = true;
    std::string under;
    int16_t pointer = -1;
    int16_t screenPointer = -1;
    std::map<std::string, int32_t> widths;
    std::vector<std::string> widthLog;
    bool keyPreview = false;
    int pictureAssignments = 0;
    FakePane main;
    FakePane brand;
};

} // namespace Kestrune::test
