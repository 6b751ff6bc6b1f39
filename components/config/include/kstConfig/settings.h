// The whole configuration of the client and the download tool.
//
// Every property is one registry value, read and written at the moment of the call, so every
// Settings object of every process sees the others' writes at its next read. A value read for the
// first time is created with its default. The saved password is the exception: it lives in the
// desktop's secret store, never in the registry, and cannot be saved where no secret store runs.
//
// Settings are read wherever they can be read: where a hive cannot be written now (kept as a link
// into a read-only folder), a missing value reads as its default without being created, and only
// a setter that would change the hive fails, its error naming that folder; the hive stays as it
// was.
//
// Every operation reports a failure as com::Error with the source
// "kstConfig.Settings.<procedure>" (an accessor's procedure is "<Property> (Get)" or " (Let)").
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace secret {
class Store;
}

namespace kstConfig {

// The built-in login server: the default of ConnectionLoginServer.
inline constexpr std::string_view DefaultLoginServer = "login.kestrune.net";

// Where a Settings object keeps its values. Settings() uses DesktopEnvironment().
struct SettingsEnvironment {
    std::filesystem::path registryFolder; // the hive files
    std::filesystem::path programFolder;  // the default data and patch folders lie in it
    std::shared_ptr<secret::Store> secrets; // the saved password; null: no store, nothing is saved
    // Reads a variable of the process environment (the proxy); null: the real environment.
    std::function<std::optional<std::string>(std::string_view name)> environment;
    bool syncToDisk = true; // flush every registry write to disk
};

// The user's registry folder (KESTRUNE_HOME ...), the folder of this library and the desktop's
// secret store.
SettingsEnvironment DesktopEnvironment();

// A hive file that does not load: cut short, emptied or edited out of form.
struct DamagedHive {
    std::filesystem::path file;
    std::string reason;
};

class Settings {
public:
    // A damaged current-user hive does not stop the object: the display factor is then 1.0.
    Settings();
    explicit Settings(SettingsEnvironment environment);
    ~Settings();
    Settings(const Settings &) = delete;
    Settings &operator=(const Settings &) = delete;

    // Every setting of a damaged hive fails with an error naming the file, and the file is never
    // written over. A program checks at start, tells the user, and only then sets the damaged files
    // aside ("<file>.damaged", ".damaged.1" ...) to go on with the defaults; SetAsideDamagedHives
    // returns the names the files were saved under.
    std::vector<DamagedHive> DamagedHives() const;
    std::vector<std::filesystem::path> SetAsideDamagedHives();

    // Writes the defaults of the user-facing settings (not StartupMinimise, ConnectionAutoDial);
    // the search options become the bare "<kst_searchoptions/>". True once all are written.
    bool Reset();

    std::string DataPath();
    void SetDataPath(const std::string &value);
    std::string SearchPath();
    void SetSearchPath(const std::string &value);
    std::string PatchPath();
    void SetPatchPath(const std::string &value);
    std::string PluginsAVToolPath();
    void SetPluginsAVToolPath(const std::string &value);
    bool StartupLogin();
    void SetStartupLogin(bool value);
    bool ConnectionSavePassword();
    void SetConnectionSavePassword(bool value);
    bool StartupScreen();
    void SetStartupScreen(bool value);
    bool PluginsUseAVTool();
    void SetPluginsUseAVTool(bool value);
    // -1 for true, 0 for false; any non-zero value sets it.
    int16_t SearchAutoTrack();
    void SetSearchAutoTrack(int16_t value);
    int16_t SearchAutoManage();
    void SetSearchAutoManage(int16_t value);
    std::string Username();
    void SetUsername(const std::string &value);
    // Kept in the secret store; empty where none runs. An empty text forgets the saved one (and
    // is done where no store runs: nothing was saved). A password that is not kept raises an
    // error, whether no store runs or it refuses the change (a locked keyring): a new password it
    // refused also forgets the old one where the store lets it.
    std::string Password();
    void SetPassword(const std::string &value);
    int32_t ConnectionOpenSessionID();
    void SetConnectionOpenSessionID(int32_t value);
    int32_t ConnectionLastSessionID();
    void SetConnectionLastSessionID(int32_t value);
    bool InterfaceEnableTooltips();
    void SetInterfaceEnableTooltips(bool value);
    // A first read takes over the older PromoCode value when there is one.
    std::string InterfaceSkinID();
    void SetInterfaceSkinID(const std::string &value);
    bool InterfaceUpdateReminder();
    void SetInterfaceUpdateReminder(bool value);
    bool StartupLatest();
    void SetStartupLatest(bool value);
    bool StartupRefresh();
    void SetStartupRefresh(bool value);
    bool StartupMinimise();
    void SetStartupMinimise(bool value);
    bool AutoRefresh();
    void SetAutoRefresh(bool value);
    std::string SearchOptions();
    void SetSearchOptions(const std::string &value);
    std::string ConnectionLoginServer();
    void SetConnectionLoginServer(const std::string &value);
    // 96 divided by the display's dots per inch, read when the object was made.
    double InterfaceDPIFactor() const;
    int32_t ConnectionSOAPTimeout();
    void SetConnectionSOAPTimeout(int32_t value);
    bool ConnectionUseProxyServer();
    void SetConnectionUseProxyServer(bool value);
    std::string ConnectionProxyServerName();
    void SetConnectionProxyServerName(const std::string &value);
    int32_t ConnectionProxyServerPort();
    void SetConnectionProxyServerPort(int32_t value);
    bool ConnectionAutoDial();
    void SetConnectionAutoDial(bool value);
    bool AutoSystemTray();
    void SetAutoSystemTray(bool value);
    bool AutoCheckData();
    void SetAutoCheckData(bool value);
    bool AutoDownloadData();
    void SetAutoDownloadData(bool value);
    int32_t AutoUpdatePeriod();
    void SetAutoUpdatePeriod(int32_t value);
    std::string AutoUpdatePeriodUnits();
    void SetAutoUpdatePeriodUnits(const std::string &value);
    std::string AutoLastCheck();
    void SetAutoLastCheck(const std::string &value);
    std::string AutoNextCheck();
    void SetAutoNextCheck(const std::string &value);

    // The search options document: four rows (games, game demos, graphics drivers, Windows APIs).
    std::string SearchBuildOptions(bool searchProgressBar = false, bool searchMessage = false,
                                   bool includeDemos = false, bool includeDrivers = false,
                                   bool includeDirectX = false) const;
    // Copies the desktop's proxy (http_proxy, else https_proxy; no_proxy) into the three proxy
    // settings. True once written; nothing is written when the proxy cannot be read.
    bool ConnectionCopyProxySettings();

    std::string DemosPath();
    void SetDemosPath(const std::string &value);

    // What the stored settings are now: it changes whenever a setting is written, by this process or
    // another, and costs one stat, so a caller may keep a setting it reads often and read it again
    // only when this changes. Compare for equality only.
    using Stamp = std::array<uint64_t, 5>;
    Stamp ChangeStamp() const;

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace kstConfig
