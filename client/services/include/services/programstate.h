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

    const std::string programFolder;
    std::string strVersion;
    // The folder the client's own version check searches for its installed files: the folder of
    // the running program.
    std::string strInstallFolder;
    // The main window, once it is loaded: the owner of the modal windows the modules show.
    WindowHandle hWndMain = 0;
    MainWindow *frmMain = nullptr;
    std::intptr_t hTrayMenu = 0;
    // Made by CreateObjects.
    std::unique_ptr<SysInfo> objSysInfo;
    std::unique_ptr<logger::EventLogger> objEventLogger; // made by the first error
    // The present time (tests set the clock).
    std::function<std::time_t()> now = [] { return std::time(nullptr); };
};

} // namespace Kestrune
