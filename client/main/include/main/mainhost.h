// What the main window's logic asks of the program around it. Each part of the window takes only
// the interfaces it uses (programhost.h, searchrunhost.h, trayhost.h, browserhost.h); the shell and
// the commands take the whole, with the settings, files and connection steps of their own below.
// The program's one is clientmainhost.h; tests use a fake.
#pragma once

#include "main/browserhost.h"
#include "main/programhost.h"
#include "main/searchrunhost.h"
#include "main/trayhost.h"

#include <cstdint>
#include <string>

namespace Kestrune {

class MainHost : public ProgramHost, public SearchRunHost, public TrayHost, public BrowserHost {
public:
    virtual ~MainHost() = default;

    // Settings, read at every call.
    virtual std::string DataPath() = 0;
    virtual std::string PatchPath() = 0;
    virtual bool InterfaceEnableTooltips() = 0;
    virtual bool StartupScreen() = 0;
    virtual void SetStartupScreen(bool show) = 0;
    virtual bool PluginsUseAVTool() = 0;
    virtual std::string PluginsAVToolPath() = 0;
    virtual std::string Username() = 0;

    // The client's shared state.
    virtual std::string GameTemplate() = 0;
    virtual std::string DriverTemplate() = 0;
    virtual void SetGameTemplate(const std::string &file) = 0;
    virtual void SetDriverTemplate(const std::string &file) = 0;

    // Files, by the paths as stored. DriveExists asks about the path's drive part (the drive
    // letter, or the server and share): false when there is none.
    virtual bool DriveExists(const std::string &path) = 0;
    virtual bool FolderExists(const std::string &path) = 0;
    // Creates the last level only; throws com::Error when it cannot.
    virtual void CreateFolder(const std::string &path) = 0;

    // The login and sign-up commands.
    virtual bool PrepareConnection() = 0;
    virtual bool IsUserRegistered(const std::string &username, bool signUp) = 0;
};

} // namespace Kestrune
