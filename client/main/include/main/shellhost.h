// What the main window's shell asks of the program for itself (the parts have their own hosts):
// the folders it checks at the load, the settings it shows, and the data views' templates.
#pragma once

#include <string>

namespace Kestrune {

class ShellHost {
public:
    // Settings, read at every call.
    virtual std::string DataPath() = 0;
    virtual std::string PatchPath() = 0;
    virtual bool InterfaceEnableTooltips() = 0;
    virtual bool StartupScreen() = 0;
    virtual bool PluginsUseAVTool() = 0;
    virtual std::string PluginsAVToolPath() = 0;
    virtual std::string Username() = 0;

    // The data views' templates, as the stores keep them.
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

protected:
    ~ShellHost() = default;
};

} // namespace Kestrune
