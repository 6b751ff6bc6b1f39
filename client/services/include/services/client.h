// The client's one object: its shared objects and program-wide variables, made by CreateObjects
// and reached by every module and window of the client (no file-level globals).
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "com/error.h"
#include "kit/kithost.h"
#include "xml/xml.h"

namespace kstConfig {
class Settings;
}
namespace kstData {
class Store;
class Patches;
class Ratings;
}
namespace kstSOAP {
class SOAP;
}
namespace logger {
class EventLogger;
}

namespace Kestrune {

inline constexpr std::string_view ProjectTitle = "Kestrune Client";
// The client's own errors: the object-error base plus 513.
inline constexpr int32_t ClientError = com::ObjectError(513);

// A window of the program, as the desktop layer names it; 0 is no window.
using WindowHandle = std::intptr_t;

class Desktop;
class Dialogs;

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

class Client {
public:
    // `programFolder`: where error.log goes while no settings object exists.
    Client(Desktop &desktop, Dialogs &dialogs, std::string programFolder);
    ~Client();
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    Desktop &desktop;
    Dialogs &dialogs;
    const std::string programFolder;

    // The shared objects, made once by CreateObjects; null until then.
    std::unique_ptr<kstData::Store> objAppDataStore;
    std::unique_ptr<kstData::Store> objGameDataStore;
    std::unique_ptr<kstData::Store> objDriverDataStore;
    std::unique_ptr<kstData::Patches> objPatches;
    std::unique_ptr<kstData::Ratings> objRatings;
    std::unique_ptr<kstSOAP::SOAP> objSOAP;
    std::unique_ptr<xml::Document> objAppDataDOM;
    std::unique_ptr<xml::Document> objUserDataDOM;
    std::unique_ptr<xml::Document> objSearchTypesDOM;
    std::unique_ptr<xml::Document> objSearchOptionsDOM;
    std::unique_ptr<xml::Document> objSearchResultsDOM;
    std::unique_ptr<kstConfig::Settings> objSettings;
    std::unique_ptr<SysInfo> objSysInfo;

    // Program-wide variables.
    std::string strVersion;
    bool fUpdateRequired = false;
    xml::Node objSearchType;
    std::unique_ptr<logger::EventLogger> objEventLogger; // made by the first error
    std::string strLoginServer;
    // The scheme the login servers are reached over: "http", or "https" when the login server was
    // given or saved as an https address. A server that another server names is reached the same
    // way; the scheme is saved with the server and handed to the download tool with it.
    std::string strLoginScheme = "http";
    std::string strEmailDomain;
    bool fLoginServerSaved = false;
    bool fLocalServer = false;
    std::intptr_t hTrayMenu = 0;
    // The main window, once it is loaded: the owner of the modal windows the modules show.
    WindowHandle hWndMain = 0;
    MainWindow *frmMain = nullptr;

    // The folder the client's own version check searches for its installed files: the folder of
    // the running program.
    std::string strInstallFolder;
    // The present time (tests set the clock).
    std::function<std::time_t()> now = [] { return std::time(nullptr); };
};

} // namespace Kestrune
