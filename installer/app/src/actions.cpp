// The installation and the menu actions of the application: the bridge to the installation worker,
// the message boxes, play, uninstall, the documents and the folder browser.
#include "app/installerapp.h"
#include "app/folderchooser.h"
#include "setupbridge_p.h"
#include "windowid_p.h"

#include "installer/mediapath.h"
#include "registry/registry.h"
#include "setup/notices.h"
#include "shell/shell.h"
#include "sound/soundsystem.h"

#include <SDL.h>

#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>
#include <utility>

namespace installer {

namespace fs = std::filesystem;

namespace {

constexpr auto kPlayDelay = std::chrono::milliseconds(200);

} // namespace

void InstallerApp::RebuildSetup()
{
    m_waitingRunner = std::make_unique<WaitingRunner>(*m_runner, *this);
    m_boxes = std::make_unique<MessageBoxes>(*m_waitingRunner, m_strings, m_startFolder,
                                             [this](const std::string &message) { ReportError(message); });
    m_setup = std::make_unique<Setup>(*m_bridge, flags, m_strings, *m_boxes, *m_waitingRunner, m_setupPaths);
    m_setup->SetStartFolder(m_startFolder);
}

void InstallerApp::SetStartFolder(std::string folder)
{
    m_startFolder = std::move(folder);
    RebuildSetup();
}

void InstallerApp::SetProcessRunner(ProcessRunner &runner)
{
    m_runner = &runner;
    RebuildSetup();
}

void InstallerApp::Idle()
{
    // Only the main thread keeps the window alive while a program or a box is open; the worker just waits.
    if (!OnMainThread())
        return;
    SDL_Event event;
    if (SDL_PollEvent(&event) != 0) {
        if (event.type == SDL_QUIT)
            flags.shutDown = true; // the session ends: no further program is offered
        HandleEvent(event);
        return;
    }
    (void)UpdateAndDraw();
}

bool InstallerApp::AskYesNo(const std::string &message)
{
    return m_boxes->AskYesNo(message);
}

void InstallerApp::JoinWorker()
{
    if (m_worker.joinable())
        m_worker.join();
}

void InstallerApp::StartInstall()
{
    JoinWorker();
    m_setup->SetInstallFolder(m_installFolder);
    m_setup->SetDesktopIcon(m_desktopIcon);
    if (!m_setup->StartInstall())
        return;
    m_worker = std::thread([this] { m_setup->InstallThread(); });
}

bool InstallerApp::ExtractPackage(const std::string &package, const std::string &)
{
    return m_setup->ExtractPackage(LocalPath(m_startFolder + "/" + package));
}

void InstallerApp::FinishInstall()
{
    m_setup->FinishInstall();
}

void InstallerApp::ConfirmCancel()
{
    if (flags.finishingBegun)
        return;
    flags.cancel = false;
    flags.pause = true;
    if (m_boxes->AskYesNo(m_strings.Get("MSG_ARE_YOU_SURE")))
        flags.cancel = true;
    flags.pause = false;
}

void InstallerApp::OpenValue(const char *key)
{
    std::string value = m_strings.Get(key);
    if (value.empty())
        return;
    // A document named relative to the disk opens from the disk.
    if (!value.starts_with("http://") && !value.starts_with("https://") && !value.starts_with('/'))
        value = LocalPath(m_startFolder + "/" + value);
    if (m_open)
        m_open(value);
    else
        (void)shell::Open(value);
}

void InstallerApp::OpenRegistration()
{
    OpenValue("PATH_GAME_REGISTER");
}

void InstallerApp::OpenReadme()
{
    OpenValue("PATH_README");
}

void InstallerApp::OpenManual()
{
    if (flags.finishingBegun)
        return;
    const std::string reader = m_strings.Get("PATH_READER_INSTALL");
    bool readerKnown = false;
    try {
        readerKnown = registry::Store(m_setupPaths.registryFolder)
                          .KeyExists(registry::Hive::CurrentUser, "SOFTWARE\\Adobe\\Acrobat Reader");
    } catch (const com::Error &) {
    }
    if (!reader.empty() && !readerKnown && AskYesNo(m_strings.Get("MSG_CONFIRM_READER_INSTALL")))
        (void)m_waitingRunner->Run(LocalPath(m_startFolder + "/" + reader), {}, true);
    OpenValue("PATH_MANUAL");
}

void InstallerApp::PlayGame()
{
    const auto folder = m_setup->ReadGameValue("InstallDir");
    if (!folder)
        return;
    std::error_code error;
    fs::current_path(*folder, error);
    const std::string game = (fs::path(*folder) / Slashes(m_strings.Get("PATH_GAME_EXE"))).string();
    std::this_thread::sleep_for(kPlayDelay);
    (void)m_waitingRunner->Run(game, {}, false);
    Exit();
}

void InstallerApp::RunUninstall()
{
    const auto folder = m_setup->ReadGameValue("InstallDir");
    if (!folder)
        return;
    const fs::path uninstaller = fs::path(*folder) / Setup::kUninstaller;
    std::error_code error;
    if (!fs::exists(uninstaller, error))
        return;
    // The uninstaller waits for no installer: this one is on its way out.
    if (m_releaseLock)
        m_releaseLock();
    (void)m_waitingRunner->Run(uninstaller.string(), {}, false);
    Exit();
}

void InstallerApp::BrowseForInstallDir()
{
    if (m_chooser)
        return;
    const std::string title = m_strings.Get("TXT_SELECT_DIRECTORY");
    m_chooser = m_openChooser ? m_openChooser(title) : OpenFolderChooser(title, PortalWindowId(m_window));
    PollFolderChooser();
}

void InstallerApp::PollFolderChooser()
{
    if (!m_chooser)
        return;
    std::optional<FolderChoice> answer = m_chooser->Poll();
    if (!answer)
        return;
    m_chooser.reset();
    m_folderChoice = std::move(*answer);
    SDL_Event event{};
    event.type = m_userEvent;
    event.user.code = PostedFolderChoice;
    if (m_userEvent == 0 || SDL_PushEvent(&event) != 1)
        TakeFolderChoice();
}

void InstallerApp::TakeFolderChoice()
{
    if (!m_folderChoice)
        return;
    const FolderChoice chosen = *std::exchange(m_folderChoice, std::nullopt);
    if (chosen.outcome == FolderChoice::Unavailable)
        ShowNotice(NoticeText(m_strings, notices::kNoFolderChooser));
    if (chosen.outcome == FolderChoice::Chosen && chosen.folder.starts_with('/')) {
        std::string folder = chosen.folder;
        if (!folder.ends_with('/'))
            folder += '/';
        m_installFolder = folder + Slashes(m_strings.Get("PATH_GAME_DIR"));
    }
    m_screens->options.RefreshFolderText();
}

} // namespace installer
