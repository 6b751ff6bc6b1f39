// What the screens ask of the installer around them: the actions behind their buttons, a few
// services, and the installer's state that the options, progress and quality screens show or set.
#pragma once

#include <string>

namespace installer {

class ScreenHost {
public:
    virtual ~ScreenHost();

    // Menu actions.
    virtual void OpenRegistration() = 0;
    virtual void OpenReadme() = 0;
    virtual void OpenManual() = 0;
    virtual void PlayGame() = 0;
    virtual void RunUninstall() = 0;
    // Ends the message loop.
    virtual void Exit() = 0;
    virtual void StartInstall() = 0;
    virtual void BrowseForInstallDir() = 0;
    virtual void ConfirmCancel() = 0;
    virtual bool ExtractPackage(const std::string &package, const std::string &folder) = 0;
    virtual void FinishInstall() = 0;

    // Services.
    virtual void ReportError(const std::string &message) = 0;
    virtual void WriteMediaDir(const std::string &mediaFolder) = 0;
    // The window's title alone.
    virtual void SetWindowTitle(const std::string &title) = 0;
    // The program's title (the caption of its error and notice boxes), shown as the window's too.
    virtual void SetTitleText(const std::string &title) = 0;
    virtual std::string DefaultInstallDir() = 0;

    // State.
    virtual std::string InstallFolder() const = 0;
    virtual void SetInstallFolder(const std::string &folder) = 0;
    virtual void SetDesktopIconFlag(bool flag) = 0;
    virtual bool CancelRequested() const = 0;
    // From the quality choice on: the finishing has begun, and the choice is made once.
    virtual bool FinishingBegun() const = 0;
};

} // namespace installer
