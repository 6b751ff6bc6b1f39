/*
 * Implements the main window's host interfaces for one client by forwarding to it: settings are
 * read from the client's settings at each call, the data views' templates and files come from the
 * data stores, and most routines pass the client to the matching free function. The private part
 * keeps the state the forwarding cannot get from the client: the main window, the tray menu, the
 * watched skin setting and the connection check. SetMainWindow should come before CreateSysTray,
 * CountChildWindows and ShowPreferences, which hand that window on, or they get a null one.
 * showPreferences and closeApp are callables the owner sets; each is skipped while empty.
 */
#include "main/clientmainhost.h"

#include "main/kittrayicon.h"

#include "watchedsetting_p.h"

#include "services/basconnect.h"
#include "services/basdata.h"
#include "services/basgeneral.h"
#include "services/baslinks.h"
#include "services/bassearch.h"
#include "services/client.h"
#include "services/clientkithost.h"
#include "services/dates.h"
#include "services/desktop.h"
#include "services/qtdesktop.h"

#include "kit/systemmenu.h"

#include "kit/shared.h"

#include "files/filesystem.h"
#include "files/userfolders.h"
#include "kstConfig/settings.h"
#include "kstData/store.h"
#include "kstSOAP/soap.h"
#include "loop/loop.h"
#include "shell/shell.h"
#include "xml/xml.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QPointer>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <sys/stat.h>

namespace Kestrune {

namespace {

// Run-time error numbers of the file system.
constexpr int32_t PathNotFound = 76;
// CreateFolder's error numbers: a missing parent (ENOENT) or an unmappable path gives
// PathNotFound; every other mkdir failure gives PathAccessError.
constexpr int32_t PathAccessError = 75;

} // namespace

// The hover tick asks for the skin and the connection 20 times a second. The skin is read again
// only when the settings' file changed (one stat a call, so a change by any process shows at the
// next tick); the connection is asked every time: its module reads the state the system keeps up
// to date.
class ClientMainHost::Private {
public:
    // With no connection check given, the connection falls back to asking the session whether the
    // server is local. Both lambdas hold the client by reference, so the client must outlive this
    // host.
    Private(Client &client, std::function<bool()> online)
        : skin([&client] { return client.Settings().ChangeStamp(); },
               [&client] { return client.Settings().InterfaceSkinID(); }),
          connection(online ? std::move(online)
                            : std::function<bool()>([&client] { return client.Session().IsLocalServer(); }))
    {
    }

    // Maps stored paths to local ones and answers drive and folder questions, using the
    // environment read from the process.
    files::FileSystem fileSystem{files::Environment::FromProcess()};
    // QPointer turns null when the widget is destroyed, so window.data() then yields null instead
    // of a dangling pointer.
    QPointer<QWidget> window;
    // Owned here: CreateSystemMenu rebuilds it through the kit, DestroySystemMenu frees it, and
    // PopupSystemMenu does nothing while it is empty.
    std::unique_ptr<QMenu> hTrayMenu;
    WatchedSetting<std::string> skin;
    std::function<bool()> connection;
};

ClientMainHost::ClientMainHost(Client &client, ClientKitHost &kit, std::function<bool()> isConnectionOnline)
    : m_client(client), m_kit(kit), d(std::make_unique<Private>(client, std::move(isConnectionOnline)))
{
}

ClientMainHost::~ClientMainHost() = default;

// The same object serves as each of the six host interfaces; the run objects lend the client's
// data, session and settings, so they stay valid only while the client lives.
MainHosts ClientMainHost::Hosts()
{
    return {*this, *this, *this, *this, *this, *this, {m_client.Data(), m_client.Session(), m_client.Settings()}};
}

// The kit host also serves as the start-up login and as the tray menu's dates.
kit::KitHost &ClientMainHost::Kit() { return m_kit; }

kit::StartupLoginHost &ClientMainHost::Login() { return m_kit; }

kit::SystemMenuDates &ClientMainHost::MenuDates() { return m_kit; }

bool ClientMainHost::AutoSystemTray() { return m_client.Settings().AutoSystemTray(); }
// The skin is the only setting read through the watch; the others read the settings at each call.
std::string ClientMainHost::InterfaceSkinID() { return d->skin.Get(); }
double ClientMainHost::InterfaceDPIFactor() { return m_client.Settings().InterfaceDPIFactor(); }
std::string ClientMainHost::DataPath() { return m_client.Settings().DataPath(); }
// PatchPath and PluginsAVToolPath are turned into local paths; DataPath is returned as the
// settings give it.
std::string ClientMainHost::PatchPath() { return files::LocalPath(m_client.Settings().PatchPath()); }
bool ClientMainHost::InterfaceEnableTooltips() { return m_client.Settings().InterfaceEnableTooltips(); }
bool ClientMainHost::StartupScreen() { return m_client.Settings().StartupScreen(); }
bool ClientMainHost::PluginsUseAVTool() { return m_client.Settings().PluginsUseAVTool(); }
std::string ClientMainHost::PluginsAVToolPath() { return files::LocalPath(m_client.Settings().PluginsAVToolPath()); }
std::string ClientMainHost::Username() { return m_client.Settings().Username(); }

int32_t ClientMainHost::SessionID() { return m_client.Session().SessionID(); }

std::string ClientMainHost::LoginServer() { return m_client.Session().Server().host; }
std::string ClientMainHost::LoginServerPage(const std::string &path) { return m_client.Session().Server().Address(path); }
std::string ClientMainHost::Version() { return m_client.Program().Version(); }
std::string ClientMainHost::ProgramName() { return kit::ProgramName(); }
std::string ClientMainHost::IconPath() { return (kit::SharedFolder() + "/KS.ico").toStdString(); }
std::string ClientMainHost::GameDataFile() { return m_client.Data().GameDataStore().DataFile(); }
std::string ClientMainHost::DriverDataFile() { return m_client.Data().DriverDataStore().DataFile(); }
std::string ClientMainHost::GameTemplate() { return m_client.Data().GameDataStore().XSLTFile(); }
std::string ClientMainHost::DriverTemplate() { return m_client.Data().DriverDataStore().XSLTFile(); }
void ClientMainHost::SetGameTemplate(const std::string &file) { m_client.Data().GameDataStore().SetXSLTFile(file); }
void ClientMainHost::SetDriverTemplate(const std::string &file) { m_client.Data().DriverDataStore().SetXSLTFile(file); }

bool ClientMainHost::IsConnectionOnline()
{
    // Asked at every call, with no caching here.
    return d->connection();
}

void ClientMainHost::LaunchBrowser(const std::string &url)
{
    Kestrune::LaunchBrowser(m_client, url);
}

bool ClientMainHost::DriveExists(const std::string &path)
{
    // A path with no drive part is false without asking the file system; otherwise the drive
    // exists unless its type says it has no root directory.
    const std::string drive = files::DrivePath(path);
    return !drive.empty() && d->fileSystem.DriveType(drive) != files::kDriveNoRootDir;
}

bool ClientMainHost::FolderExists(const std::string &path)
{
    return d->fileSystem.FolderExists(path);
}

void ClientMainHost::CreateFolder(const std::string &path)
{
    // A path the file system cannot map to a local one cannot be created.
    const auto linux = d->fileSystem.LinuxPath(path);
    if (!linux)
        throw com::Error(PathNotFound, "Kestrune", "Path not found: '" + path + "'");
    // EEXIST counts as success, so asking for a folder that is already there throws nothing; the
    // mode 0777 is still narrowed by the process umask.
    if (::mkdir(linux->c_str(), 0777) != 0 && errno != EEXIST)
        throw com::Error(errno == ENOENT ? PathNotFound : PathAccessError, "Kestrune",
                         "Cannot create the folder '" + path + "': " + std::strerror(errno));
}

std::unique_ptr<TrayIcon> ClientMainHost::CreateSysTray(TrayIconEvents &events)
{
    // The icon is parented to the main window, which is null until SetMainWindow has run or once
    // the window is gone.
    return std::make_unique<KitTrayIcon>(m_kit, d->window.data(), events);
}

void ClientMainHost::CreateSystemMenu(bool busy, int16_t job)
{
    // Fills hTrayMenu in place; busy and job select the menu built for the current work.
    kit::CreateSystemMenu(m_kit, m_kit, d->hTrayMenu, busy, job);
}

void ClientMainHost::DestroySystemMenu() { d->hTrayMenu.reset(); }

bool ClientMainHost::StartupLatest() { return m_client.Settings().StartupLatest(); }
bool ClientMainHost::StartupRefresh() { return m_client.Settings().StartupRefresh(); }
bool ClientMainHost::AutoRefresh() { return m_client.Settings().AutoRefresh(); }
bool ClientMainHost::AutoCheckData() { return m_client.Settings().AutoCheckData(); }
bool ClientMainHost::AutoDownloadData() { return m_client.Settings().AutoDownloadData(); }
void ClientMainHost::SetStartupScreen(bool show) { m_client.Settings().SetStartupScreen(show); }

double ClientMainHost::Seconds()
{
    // The steady clock does not jump when the wall clock is set, so only differences between two
    // readings mean anything.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string ClientMainHost::Now()
{
    // The program's clock, converted to local calendar fields; tm_year counts from 1900 and tm_mon
    // from 0, so tm_year 124 and tm_mon 0 give year 2024, month 1.
    const std::time_t now = m_client.Program().Now();
    std::tm local{};
    localtime_r(&now, &local);
    const DateTime present{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                           local.tm_hour,        local.tm_min,     local.tm_sec};
    return FormatDate(present, BuildDateWorkingFormat());
}

int32_t ClientMainHost::CountChildWindows()
{
    return Kestrune::CountChildWindows(m_client, HandleOf(d->window.data()));
}

bool ClientMainHost::MainWindowInFront()
{
    // A zero main handle means no main window, so the answer is false even if the current
    // application window is also zero.
    return m_client.Program().MainHandle() != 0 && GetCurrentAppWindow(m_client) == m_client.Program().MainHandle();
}

bool ClientMainHost::ScreenSaverOn() { return Kestrune::ScreenSaverOn(m_client); }

void ClientMainHost::PopupSystemMenu()
{
    // The menu opens at the mouse pointer's current position.
    if (d->hTrayMenu)
        d->hTrayMenu->popup(QCursor::pos());
}

bool ClientMainHost::UserLogout() { return Kestrune::UserLogout(m_client); }
bool ClientMainHost::PrepareConnection() { return Kestrune::PrepareConnection(m_client); }

bool ClientMainHost::IsUserRegistered(const std::string &username, bool signUp)
{
    return Kestrune::IsUserRegistered(m_client, username, signUp);
}

void ClientMainHost::ShowPreferences()
{
    // Nothing happens until the owner has set showPreferences.
    if (showPreferences)
        showPreferences(d->window.data());
}

void ClientMainHost::ReloadUserData(bool drivers)
{
    DataStores &data = m_client.Data();
    // Reloads only when the user data and the store for the wanted side (drivers or games) are
    // already loaded.
    if (data.Has(DataObject::UserDataDOM) && data.Has(drivers ? DataObject::DriverDataStore : DataObject::GameDataStore))
        data.LoadUserData(drivers);
}

void ClientMainHost::CloseApp()
{
    // A zero-delay single shot runs the close on the event loop after the calling handler returns,
    // as TrayHost::CloseApp requires.
    if (closeApp)
        QTimer::singleShot(0, qApp, closeApp);
}

void ClientMainHost::SetMainWindow(QWidget *window) { d->window = window; }

bool ClientMainHost::ExecuteFile(int32_t updateID, int16_t view)
{
    return Kestrune::ExecuteFile(m_client, updateID, view);
}

bool ClientMainHost::DownloadFile(int32_t linkID, const std::string &action, int16_t view)
{
    return Kestrune::DownloadFile(m_client, linkID, action, view);
}

bool ClientMainHost::ContentLink(int32_t linkID, std::string &url, int16_t view)
{
    return Kestrune::ContentLink(m_client, linkID, url, view);
}

bool ClientMainHost::ExtractURL(int32_t &linkID, std::string &url, int16_t view)
{
    return Kestrune::ExtractURL(m_client, linkID, url, view);
}

void ClientMainHost::OpenMailLink(const std::string &address)
{
    // The address is our own; the mail program is whatever the desktop's handler chooses.
    if (auto failure = shell::StartProgram("xdg-open", {"mailto:" + address}))
        throw com::Error(com::UnspecifiedError, "Kestrune", "Cannot open the mail program: " + *failure);
}

std::string ClientMainHost::SystemFolder() { return m_client.Program().SystemInformation().SystemFolder(); }
bool ClientMainHost::IsLoggedIn() { return Kestrune::IsLoggedIn(m_client); }
bool ClientMainHost::GetSearchTypes(int16_t view) { return Kestrune::GetSearchTypes(m_client, view); }

bool ClientMainHost::GetSearchOptions(int16_t view, std::string_view appType)
{
    return Kestrune::GetSearchOptions(m_client, view, appType);
}

bool ClientMainHost::GetGraphicsDetails(std::string &driverPath, std::string &description)
{
    return Kestrune::GetGraphicsDetails(m_client, driverPath, description);
}

bool ClientMainHost::AddEvents(std::string_view type, std::string_view resultXML, xml::Document &events)
{
    return Kestrune::AddEvents(m_client, type, resultXML, events);
}

bool ClientMainHost::CheckEvents(xml::Document &events) { return Kestrune::CheckEvents(m_client, events); }
bool ClientMainHost::CheckDuplicates() { return Kestrune::CheckDuplicates(m_client); }
bool ClientMainHost::CheckUpdates() { return Kestrune::CheckUpdates(m_client); }
std::optional<int32_t> ClientMainHost::UpdatePatches(int16_t view)
{
    bool complete = true;
    // Pending window messages are processed between the server's requests; the complete flag turns
    // any failed step into nothing instead of a count.
    const int32_t patches = Kestrune::UpdatePatches(m_client, view, [] { loop::ProcessPending(); }, &complete);
    return complete ? std::optional<int32_t>(patches) : std::nullopt;
}
std::string ClientMainHost::LastDatabaseUpdate() { return Kestrune::LastDatabaseUpdate(m_client); }

bool ClientMainHost::UpdateAutomationData(std::string_view lastCheck)
{
    return Kestrune::UpdateAutomationData(m_client, lastCheck);
}

int32_t ClientMainHost::ShowGeneric(const std::string &text, bool question)
{
    // The message window is owned by the program's main window.
    return m_client.dialogs.ShowGeneric(m_client.Program().MainHandle(), text, question);
}

} // namespace Kestrune
