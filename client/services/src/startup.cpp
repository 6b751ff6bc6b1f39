/*
 * Starts and closes the client. Main refuses to run beside another copy of the program and then
 * creates the client's objects. In one procedure run, one lambda per step, it then prepares the
 * Data folder under the program folder, copies the shipped files into it, picks the login server,
 * configures the connection and the three data stores, loads the data and shows the main window.
 * CloseApp logs out an open session, behind a splash unless the process is ending at once, and
 * reports a failed logout. It then unloads the windows and either ends the process or releases the
 * data, the SOAP object and the error log.
 */
#include "services/startup.h"

#include "files/userfolders.h"

#include "com/text.h"
#include "kit/shared.h"
#include "session/serversession.h"
#include "kstConfig/settings.h"
#include "kstData/store.h"
#include "kstSOAP/soap.h"
#include "logger/eventlogger.h"
#include "objects_p.h"
#include "services/basconnect.h"
#include "services/baseventhandler.h"
#include "services/basgeneral.h"
#include "services/desktop.h"
#include "services/objectfactory.h"
#include "services/shippedfiles.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace Kestrune {

namespace {

constexpr std::string_view Module = "basGeneral";

std::string VersionText()
{
    // "v" + major + "." + minor of the program's own version (its package note).
    const std::string full = KESTRUNE_VERSION;
    const size_t first = full.find('.');
    // For "2.7.13", first is 1 and second is 3, giving "v2.7"; "2.7" has no second dot and gives
    // "v2.7" whole; "2" gives "v2".
    const size_t second = first == std::string::npos ? std::string::npos : full.find('.', first + 1);
    return "v" + full.substr(0, second);
}

} // namespace

std::string ApplicationFolder() { return files::ApplicationFolder(); }

Started Main(Client &client, ObjectFactory &factory, ProgramShell &shell, const std::string &commandLine,
             const std::string &sharedFolder)
{
    ClientProcedure proc(client, Module, "Main", ProcedureKind::EventHandler);
    const std::string program = kit::ProgramName().empty() ? "kestrune" : kit::ProgramName();
    if (shell.AnotherCopyRunning()) {
        proc.Run([&] {
            shell.ShowMessage("There is already a copy of " + program + " running on this PC", program);
            shell.BringRunningCopyForward();
        });
        // Returns before CreateObjects, so a refused second copy sets up nothing.
        return Started::AnotherCopy;
    }
    if (!CreateObjects(client, factory))
        return Started::Failed;
    client.Session().SetUpdateRequired(false);
    client.Program().SetVersion(VersionText());
    std::string dataFolder;
    proc.Run([&] {
        dataFolder = client.Program().ProgramFolder() + "/Data";
        std::filesystem::create_directories(dataFolder);
        // Written where it names another folder: settings kept read-only that name this one, or
        // none (this one is the default), start the program all the same.
        if (client.Settings().DataPath() != dataFolder)
            client.Settings().SetDataPath(dataFolder);
    },
             [&] {
                 // Every failed copy is collected, but only the first one goes into the error that
                 // ends this step.
                 const auto failed = UpdateShippedFiles(sharedFolder, dataFolder);
                 if (!failed.empty())
                     throw com::Error(ClientError, com::Source(ProjectTitle, Module, "Main"),
                                      "Unable to copy the program's files into " + dataFolder + ": " + failed.front());
             },
             [&] {
                 // The saved server carries its scheme, so an HTTPS server stays one at the next start.
                 session::LoginServer server = session::LoginServer::Parse(commandLine);
                 // A command line with no host falls back to the saved login server, then to the
                 // default one; `saved` tells the session which source the server came from.
                 const bool saved = server.host.empty();
                 if (saved) {
                     server = session::LoginServer::Parse(client.Settings().ConnectionLoginServer());
                     if (server.host.empty())
                         server.host = std::string(kstConfig::DefaultLoginServer);
                 }
                 client.Session().SetServer(server, saved);
             },
             [&] {
                 // Called only for its effect on the client, before the connection settings are
                 // applied; its result is discarded.
                 detail::Soap(client);
                 client.Session().ApplyConnectionSettings(client.Settings());
             },
             [&] { shell.ShowSplashIn(); }, [&] { shell.ConnectSplashIn("Connecting to database..."); },
             [&] { shell.ProcessPending(); },
             [&] {
                 kstData::Store &store = client.Data().AppDataStore();
                 store.SetXMLRoot("kst_applicationdata");
                 // Only the application data store is encrypted and compressed; the game and
                 // driver stores are plain XML files.
                 store.SetEncrypt(true);
                 store.SetCompress(true);
                 store.SetDataFile(client.Settings().DataPath() + "/appdata.ks");
             },
             [&] { client.Data().RemoveLeftDownload(); },
             [&] {
                 kstData::Store &store = client.Data().GameDataStore();
                 const std::string data = client.Settings().DataPath();
                 store.SetXMLRoot("kst_gamedata");
                 store.SetEncrypt(false);
                 store.SetCompress(false);
                 store.SetDataFile(data + "/gamedata.xml");
                 // A stylesheet the store already names is kept; the default in the data folder is
                 // set only when it has none.
                 if (store.XSLTFile().empty())
                     store.SetXSLTFile(data + "/MyGames.xslt");
             },
             [&] {
                 kstData::Store &store = client.Data().DriverDataStore();
                 const std::string data = client.Settings().DataPath();
                 store.SetXMLRoot("kst_driverdata");
                 store.SetEncrypt(false);
                 store.SetCompress(false);
                 store.SetDataFile(data + "/driverdata.xml");
                 if (store.XSLTFile().empty())
                     store.SetXSLTFile(data + "/MyDrivers.xslt");
             },
             // The application data is large and mostly handed on as text: it keeps the text it came from,
             // and its tree (names shared, short texts inside their nodes) is built only for a reader
             // that needs it.
             [&] {
                 client.Data().LoadApplicationData();
             },
             [&] {
                 // A failed load of the user data only shows a message, and startup goes on.
                 if (!client.Data().LoadUserData(false))
                     client.desktop.ShowErrorMessage("Unable to load installed games list\r\n\r\nPlease run 'Search' again",
                                                     std::string(ProjectTitle));
             },
             [&] {
                 client.Program().SetMainWindow(shell.LoadMain());
             },
             [&] { shell.UnloadSplashIn(); },
             [&] {
                 kstConfig::Settings &settings = client.Settings();
                 // The main window stays hidden only when starting minimised and the system tray
                 // are both set.
                 if (!(settings.StartupMinimise() && settings.AutoSystemTray()) && client.Program().Main())
                     client.Program().Main()->Show();
             });
    // Running needs both that no step left the procedure and that the main window was actually
    // made.
    return !proc.Left() && client.Program().Main() != nullptr ? Started::Running : Started::Failed;
}

void CloseApp(Client &client, ProgramShell &shell, bool fEnd)
{
    ClientProcedure proc(client, Module, "CloseApp");
    bool open = false;
    bool loggedOut = true;
    // A session ID above zero is taken as an open session; otherwise no logout is attempted.
    proc.Run([&] { open = detail::Soap(client).SessionID() > 0; });
    if (open) {
        // With fEnd set, the splash is skipped because the process ends right after.
        if (!fEnd)
            proc.Run([&] { shell.ShowSplashOut(); }, [&] { shell.ProcessPending(); });
        proc.Run([&] { loggedOut = UserLogout(client); });
        if (!fEnd)
            proc.Run([&] { shell.UnloadSplashOut(); }, [&] { shell.ProcessPending(); });
    }
    // loggedOut starts true, so no error appears when there was no session to close.
    if (!loggedOut)
        proc.Run([&] { client.desktop.RestoreCursor(); }, [&] { shell.ProcessPending(); },
                 [&] {
                     client.dialogs.ShowError(client.Program().MainHandle(), "Error",
                                              "There was a problem logging out from " +
                                                  client.Session().Server().host);
                 });
    proc.Run([&] { shell.UnloadAllWindows(); });
    // Cleared after the windows are unloaded, so nothing later reaches the closed main window.
    client.Program().SetMainWindow(nullptr);
    if (fEnd) {
        // Ends the process without releasing the data, the SOAP object or the error log.
        shell.EndProcess();
        return;
    }
    // Released in this order: the data first, then the SOAP object, then the error log last.
    client.Data().Release();
    // With the logout refused, the server object tries it once more as it goes.
    client.Session().ReleaseSoap();
    client.Program().ReleaseErrorLog();
}

} // namespace Kestrune
