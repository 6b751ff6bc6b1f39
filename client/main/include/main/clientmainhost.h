// The main window's host in the program: the client object's settings, owned objects and
// modules, the files through the file-system layer.
#pragma once

#include "main/mainhosts.h"

#include <functional>
#include <memory>

class QWidget;

namespace Kestrune {

class Client;
class ClientKitHost;

// One object serves every part's host.
class ClientMainHost final : public ProgramHost,
                             public ShellHost,
                             public BrowserHost,
                             public TrayHost,
                             public SearchRunHost,
                             public CommandsHost {
public:
    // isConnectionOnline: the connection test of the program's connection module, asked at every
    // call. The skin is read again when the settings changed, looked at on every call.
    ClientMainHost(Client &client, ClientKitHost &kit, std::function<bool()> isConnectionOnline);
    ~ClientMainHost();
    ClientMainHost(const ClientMainHost &) = delete;
    ClientMainHost &operator=(const ClientMainHost &) = delete;

    // The client's settings object must exist (the window is made after CreateObjects).
    MainHosts Hosts();

    kit::KitHost &Kit() override;
    kit::StartupLoginHost &Login() override;
    kit::SystemMenuDates &MenuDates() override;
    bool AutoSystemTray() override;
    std::string InterfaceSkinID() override;
    double InterfaceDPIFactor() override;
    std::string DataPath() override;
    std::string PatchPath() override;
    bool InterfaceEnableTooltips() override;
    bool StartupScreen() override;
    bool PluginsUseAVTool() override;
    std::string PluginsAVToolPath() override;
    std::string Username() override;
    int32_t SessionID() override;
    std::string LoginServer() override;
    std::string LoginServerPage(const std::string &path) override;
    std::string Version() override;
    std::string ProgramName() override;
    std::string IconPath() override;
    std::string GameDataFile() override;
    std::string DriverDataFile() override;
    std::string GameTemplate() override;
    std::string DriverTemplate() override;
    void SetGameTemplate(const std::string &file) override;
    void SetDriverTemplate(const std::string &file) override;
    bool IsConnectionOnline() override;
    void LaunchBrowser(const std::string &url) override;
    bool DriveExists(const std::string &path) override;
    bool FolderExists(const std::string &path) override;
    void CreateFolder(const std::string &path) override;
    std::unique_ptr<TrayIcon> CreateSysTray(TrayIconEvents &events) override;
    void CreateSystemMenu(bool busy, int16_t job) override;
    void DestroySystemMenu() override;
    bool ExecuteFile(int32_t updateID, int16_t view) override;
    bool DownloadFile(int32_t linkID, const std::string &action, int16_t view) override;
    bool ContentLink(int32_t linkID, std::string &url, int16_t view) override;
    bool ExtractURL(int32_t &linkID, std::string &url, int16_t view) override;
    void OpenMailLink(const std::string &address) override;
    bool StartupLatest() override;
    bool StartupRefresh() override;
    bool AutoRefresh() override;
    bool AutoCheckData() override;
    bool AutoDownloadData() override;
    void SetStartupScreen(bool show) override;
    std::string Now() override;
    double Seconds() override;
    int32_t CountChildWindows() override;
    bool MainWindowInFront() override;
    bool ScreenSaverOn() override;
    void PopupSystemMenu() override;
    bool UserLogout() override;
    bool PrepareConnection() override;
    bool IsUserRegistered(const std::string &username, bool signUp) override;
    void ShowPreferences() override;
    void ReloadUserData(bool drivers) override;
    void CloseApp() override;
    std::string SystemFolder() override;
    bool IsLoggedIn() override;
    bool GetSearchTypes(int16_t view) override;
    bool GetSearchOptions(int16_t view, std::string_view appType) override;
    bool GetGraphicsDetails(std::string &driverPath, std::string &description) override;
    bool AddEvents(std::string_view type, std::string_view resultXML, xml::Document &events) override;
    bool CheckEvents(xml::Document &events) override;
    bool CheckDuplicates() override;
    bool CheckUpdates() override;
    std::optional<int32_t> UpdatePatches(int16_t view) override;
    std::string LastDatabaseUpdate() override;
    bool UpdateAutomationData(std::string_view lastCheck) override;
    int32_t ShowGeneric(const std::string &text, bool question) override;

    // The main window: the tray icon's window and the owner of the preferences window.
    void SetMainWindow(QWidget *window);
    // The program's normal close (CloseApp with 0); called once the asking handler has returned.
    std::function<void()> closeApp;
    // Shows the preferences window modally over owner.
    std::function<void(QWidget *owner)> showPreferences;

private:
    class Private;
    Client &m_client;
    ClientKitHost &m_kit;
    std::unique_ptr<Private> d;
};

} // namespace Kestrune
