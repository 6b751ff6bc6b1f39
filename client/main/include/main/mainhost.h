// What the main window's logic asks of the program around it: the settings it reads, the client's
// shared state and objects, the connection, the files and the tray. The program's one is
// clientmainhost.h; tests use a fake.
#pragma once

#include "kit/kithost.h"
#include "kit/startuploginhost.h"
#include "kit/systemmenu.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kstConfig {
class Settings;
}
namespace session {
class ServerSession;
}
namespace xml {
class Document;
}

namespace Kestrune {

class DataStores;

// What the tray icon tells the main window (button 1 the left, 2 the right).
class TrayIconEvents {
public:
    virtual void MouseDown(int16_t button) = 0;
    virtual void MouseDblClick(int16_t button) = 0;
    virtual void MenuClick(int16_t index) = 0;

protected:
    ~TrayIconEvents() = default;
};

// The program's icon in the notification area.
class TrayIcon {
public:
    virtual ~TrayIcon() = default;
    // An icon file; a file that is no icon keeps the old one.
    virtual void SetTrayIcon(const std::string &path) = 0;
    virtual void SetTrayTip(const std::string &tip) = 0;
    virtual bool InTray() const = 0;
    // Shows or removes the icon; it stays out where the desktop has no notification area.
    virtual void SetInTray(bool inTray) = 0;
};

class MainHost {
public:
    virtual ~MainHost() = default;

    // The error entry and the display factor.
    virtual kit::KitHost &Kit() = 0;
    // The start-up login's settings and ways in, which the login button also takes.
    virtual kit::StartupLoginHost &Login() = 0;
    // The tray menu's dates, which the automation tick also compares with the clock.
    virtual kit::SystemMenuDates &MenuDates() = 0;

    // Settings, read at every call.
    virtual bool AutoSystemTray() = 0;
    virtual std::string InterfaceSkinID() = 0;
    virtual double InterfaceDPIFactor() = 0;
    virtual std::string DataPath() = 0;
    virtual std::string PatchPath() = 0;
    virtual bool InterfaceEnableTooltips() = 0;
    virtual bool StartupScreen() = 0;
    virtual bool PluginsUseAVTool() = 0;
    virtual std::string PluginsAVToolPath() = 0;
    virtual std::string Username() = 0;

    // The client's shared state.
    virtual int32_t SessionID() = 0;
    virtual std::string LoginServer() = 0;
    // A page of the login server by its path ("/minisite/news.asp"), over the server's own scheme.
    virtual std::string LoginServerPage(const std::string &path) = 0;
    virtual std::string Version() = 0;
    // The running program's file name without its extension.
    virtual std::string ProgramName() = 0;
    // The program icon's path.
    virtual std::string IconPath() = 0;
    virtual std::string GameDataFile() = 0;
    virtual std::string DriverDataFile() = 0;
    virtual std::string GameTemplate() = 0;
    virtual std::string DriverTemplate() = 0;
    virtual void SetGameTemplate(const std::string &file) = 0;
    virtual void SetDriverTemplate(const std::string &file) = 0;

    virtual bool IsConnectionOnline() = 0;
    virtual void LaunchBrowser(const std::string &url) = 0;

    // Files, by the paths as stored. DriveExists asks about the path's drive part (the drive
    // letter, or the server and share): false when there is none.
    virtual bool DriveExists(const std::string &path) = 0;
    virtual bool FolderExists(const std::string &path) = 0;
    // Creates the last level only; throws com::Error when it cannot.
    virtual void CreateFolder(const std::string &path) = 0;

    // The tray.
    virtual std::unique_ptr<TrayIcon> CreateSysTray(TrayIconEvents &events) = 0;
    virtual void CreateSystemMenu(bool busy, int16_t job) = 0;
    virtual void DestroySystemMenu() = 0;

    // The data views' link services, each with the identifier and the current screen as the view;
    // each reports its own failures to the user.
    virtual bool ExecuteFile(int32_t updateID, int16_t view) = 0;
    virtual bool DownloadFile(int32_t linkID, const std::string &action, int16_t view) = 0;
    // True with the link's page in url.
    virtual bool ContentLink(int32_t linkID, std::string &url, int16_t view) = 0;
    // True with the link's page in url; may replace linkID.
    virtual bool ExtractURL(int32_t &linkID, std::string &url, int16_t view) = 0;
    // Hands "mailto:" + address to the desktop's mail program.
    virtual void OpenMailLink(const std::string &address) = 0;
    // Start-up actions, automation, tray and commands.
    virtual bool StartupLatest() = 0;
    virtual bool StartupRefresh() = 0;
    virtual bool AutoRefresh() = 0;
    virtual bool AutoCheckData() = 0;
    virtual bool AutoDownloadData() = 0;
    virtual void SetStartupScreen(bool show) = 0;
    // The present time in the working format "yyyy-mm-dd HH:nn:ss".
    virtual std::string Now() = 0;
    // The program's visible windows owned by the main window (an open dialog).
    virtual int32_t CountChildWindows() = 0;
    // Whether the main window, or a window it owns, is the desktop's foreground window.
    virtual bool MainWindowInFront() = 0;
    virtual bool ScreenSaverOn() = 0;
    // Pops the last built tray menu up at the mouse pointer; its commands come back as MenuClick.
    virtual void PopupSystemMenu() = 0;
    virtual bool UserLogout() = 0;
    virtual bool PrepareConnection() = 0;
    virtual bool IsUserRegistered(const std::string &username, bool signUp) = 0;
    // The preferences window, modal over the main window.
    virtual void ShowPreferences() = 0;
    // Loads the user data document from the driver store (drivers) or the game store.
    virtual void ReloadUserData(bool drivers) = 0;
    // The normal close (logout with the closing splash, every window unloaded), run once the
    // handler that asks for it has returned: the main window is among the windows it unloads.
    virtual void CloseApp() = 0;

    // The objects the search run, the save and the data update work on.
    virtual DataStores &Data() = 0;
    virtual session::ServerSession &Session() = 0;
    virtual kstConfig::Settings &Settings() = 0;
    // The system folder, ending in "\": where a graphics driver's file is looked for.
    virtual std::string SystemFolder() = 0;

    // The client's routines the search run, the save and the data update call, each over the
    // objects above; each reports its own failures to the user.
    virtual bool IsLoggedIn() = 0;
    virtual bool GetSearchTypes(int16_t view) = 0;
    virtual bool GetSearchOptions(int16_t view, std::string_view appType) = 0;
    virtual bool GetGraphicsDetails(std::string &driverPath, std::string &description) = 0;
    virtual bool AddEvents(std::string_view type, std::string_view resultXML, xml::Document &events) = 0;
    virtual bool CheckEvents(xml::Document &events) = 0;
    virtual bool CheckDuplicates() = 0;
    virtual bool CheckUpdates() = 0;
    virtual int32_t UpdatePatches(int16_t view) = 0;
    virtual std::string LastDatabaseUpdate() = 0;
    virtual bool UpdateAutomationData(std::string_view lastCheck) = 0;
    // The message window (frmGeneric) over the main window: a message, or a Yes/No question; the answer.
    virtual int32_t ShowGeneric(const std::string &text, bool question) = 0;
};

} // namespace Kestrune
