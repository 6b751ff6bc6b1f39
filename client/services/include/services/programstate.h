// The running program as the client's modules see it: its folders and version, the main window
// and its tray menu, the system information, the error log and the clock.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

namespace logger {
class EventLogger;
}

namespace Kestrune {

// A window of the program, as the desktop layer names it; 0 is no window.
using WindowHandle = std::intptr_t;

// The main window as the modules reach it; the program's main window implements it.
class MainWindow {
public:
    virtual ~MainWindow() = default;
    virtual WindowHandle Handle() = 0;
    virtual void Show() = 0;
    // Reloads the browser pane's page.
    virtual void RefreshBrowser() = 0;
};

// The system-information object: the two texts the client needs of it.
class SysInfo {
public:
    virtual ~SysInfo() = default;
    // The host name without its domain.
    virtual std::string ComputerName() = 0;
    // A Windows path ending in "\": a driver's file name appended to it names the driver's file.
    virtual std::string SystemFolder() = 0;
};

class ProgramState {
public:
    // `programFolder`: where error.log goes while no settings object exists.
    explicit ProgramState(std::string programFolder);
    ~ProgramState();
    ProgramState(const ProgramState &) = delete;
    ProgramState &operator=(const ProgramState &) = delete;

    const std::string &ProgramFolder() const { return m_programFolder; }
    // The program's version text ("v1.8"), set by the start-up.
    const std::string &Version() const { return strVersion; }
    void SetVersion(std::string version) { strVersion = std::move(version); }
    // The folder the client's own version check searches for its installed files: the folder of
    // the running program unless set.
    const std::string &InstallFolder() const { return strInstallFolder; }
    void SetInstallFolder(std::string folder) { strInstallFolder = std::move(folder); }

    // The main window, once it is loaded (null before and after): the owner of the modal windows
    // the modules show, by its handle (0 without one).
    MainWindow *Main() const { return frmMain; }
    WindowHandle MainHandle() const { return hWndMain; }
    void SetMainWindow(MainWindow *window);

    // The system-information object, made by CreateObjects; SystemInformation() throws com::Error
    // (object not set) while there is none.
    bool HasSystemInformation() const { return objSysInfo != nullptr; }
    SysInfo &SystemInformation();
    void SetSystemInformation(std::unique_ptr<SysInfo> sysInfo) { objSysInfo = std::move(sysInfo); }

    // The error log: made by the first error through `make` and kept until the close; null before.
    logger::EventLogger *ErrorLog() const { return objEventLogger.get(); }
    logger::EventLogger &ErrorLog(const std::function<std::unique_ptr<logger::EventLogger>()> &make);
    void ReleaseErrorLog();

    // Whether the user has been told in this run that the settings cannot be written: it is said once.
    bool UnwritableSettingsSaid() const { return m_unwritableSettingsSaid; }
    void SetUnwritableSettingsSaid() { m_unwritableSettingsSaid = true; }

    // The present time; tests set the clock.
    std::time_t Now() const { return m_clock(); }
    void SetClock(std::function<std::time_t()> clock) { m_clock = std::move(clock); }

private:
    const std::string m_programFolder;
    std::string strVersion;
    std::string strInstallFolder;
    WindowHandle hWndMain = 0;
    MainWindow *frmMain = nullptr;
    std::unique_ptr<SysInfo> objSysInfo;
    std::unique_ptr<logger::EventLogger> objEventLogger;
    bool m_unwritableSettingsSaid = false;
    std::function<std::time_t()> m_clock = [] { return std::time(nullptr); };
};

} // namespace Kestrune
