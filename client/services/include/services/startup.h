// The program's start and its one way out (basGeneral.Main and CloseApp), over the windows and
// the process they drive, which the program supplies (tests bring fakes).
#pragma once

#include "services/client.h"

#include <string>

namespace Kestrune {

class ObjectFactory;

class ProgramShell {
public:
    virtual ~ProgramShell() = default;

    // Whether another copy of the program runs for this user; when one does, asks it to bring its
    // window to the front.
    virtual bool AnotherCopyRunning() = 0;
    virtual void BringRunningCopyForward() = 0;
    // A message box with an OK button and no icon, under the title.
    virtual void ShowMessage(const std::string &text, const std::string &title) = 0;

    // The start-up splash: shown, its Connect run (the start-up login), repainted, unloaded.
    virtual void ShowSplashIn() = 0;
    virtual void ConnectSplashIn(const std::string &statusCaption) = 0;
    virtual void UnloadSplashIn() = 0;
    // Loads the main window (not shown); it stays loaded until UnloadAllWindows.
    virtual MainWindow *LoadMain() = 0;

    virtual void ShowSplashOut() = 0;
    virtual void UnloadSplashOut() = 0;
    virtual void ProcessPending() = 0;
    // Unloads every loaded window of the program, in the order they were loaded.
    virtual void UnloadAllWindows() = 0;
    // Ends the process at once.
    virtual void EndProcess() = 0;
};

// The per-user folder for what the program writes (Data, Patches, error.log):
// $KESTRUNE_DATA when set, else ${XDG_DATA_HOME:-~/.local/share}/kestrune.
std::string ApplicationFolder();

// How a start ended: the program runs; another copy ran already (this one was to end, and did
// what it had to); or the program could not start (an object could not be made, a failure left
// Main), which the process's exit status says.
enum class Started { Running, AnotherCopy, Failed };

// The program's start: one copy per user, the shared objects, the data folder (the program
// folder's "Data", with the shipped files copied in), the login server (the command line's host,
// else ConnectionLoginServer, else the built-in default; an "https://" in front chooses HTTPS),
// the server object, the start-up login over the splash, the stores and their data, then the main
// window.
Started Main(Client &client, ObjectFactory &factory, ProgramShell &shell, const std::string &commandLine,
          const std::string &sharedFolder);

// Logs the session out (with the closing splash unless fEnd), reports a refused logout, unloads
// every window, then either ends the process (fEnd) or releases the shared objects.
void CloseApp(Client &client, ProgramShell &shell, bool fEnd);

} // namespace Kestrune
