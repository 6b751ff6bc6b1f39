// The installer's application object: the full-screen window with the stage centred in it, the
// sound system and the music, the string table, the seven screens, and the message loop that
// updates them whenever no event waits and draws them when an event or an update changed them.
//
// Only the main thread draws. Other threads hand screen switches and progress to it as events
// (PostShowScreen, PostProgress), which the loop applies between two frames.
#pragma once

#include "app/folderchooser.h"
#include "installer/canvas.h"
#include "installer/stringtable.h"
#include "setup/messageboxes.h"
#include "setup/processrunner.h"
#include "setup/setup.h"
#include "ui/screenhost.h"
#include "ui/screens.h"
#include "ui/uicontext.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

struct SDL_Cursor;
struct SDL_Window;
union SDL_Event;

namespace installer {

class EngineWindowProbe;
class SoundHandle;
class SoundSystem;

class InstallerApp : public ScreenHost {
public:
    static constexpr const char *kWindowTitle = "Tesselund Installation";
    static constexpr int32_t kStageWidth = 550;
    static constexpr int32_t kStageHeight = 440;
    static constexpr uint8_t kBand[3] = {56, 7, 7}; // red, green, blue

    enum class Mode { NewInstallation, Installed, AdditionalInstallation };

    InstallerApp();
    // `setupPaths` name where the registry, the menu and the desktop are (tests use their own).
    explicit InstallerApp(SetupPaths setupPaths);
    ~InstallerApp() override;
    InstallerApp(const InstallerApp &) = delete;
    InstallerApp &operator=(const InstallerApp &) = delete;

    // The window, the sound system, the string table and the first screen of the mode; false
    // after an error box. The current directory is the disk program's folder.
    bool Init(Mode mode);
    // Until the quit event, or until the game's engine shows its window.
    bool RunMessageLoop();
    // One turn of the loop: the next waiting event, else the idle update (and a frame when something
    // changed). False once quit came.
    bool RunOnce();
    // The window procedure: one event of the window or of another thread.
    void HandleEvent(const SDL_Event &event);

    // Safe from any thread.
    void PostShowScreen(Screen &screen);
    void PostProgress(float fraction);

    Screens &GetScreens() { return *m_screens; }
    ScreenRegistry &Registry() { return m_registry; }
    UiContext &Context() { return m_context; }
    Canvas &GetCanvas() { return m_canvas; }
    StringTable &Strings() { return m_strings; }
    SDL_Window *Window() const { return m_window; }
    const Rect &Stage() const { return m_registry.Stage(); }
    bool Active() const { return m_active; }
    bool QuitRequested() const { return m_quit; }
    const std::string &TitleText() const { return m_titleText; }
    std::string WindowTitle() const;
    bool DesktopIcon() const { return m_desktopIcon; }
    // The I-beam over an edit box, else the arrow.
    bool TextCursorShown() const { return m_textCursorShown; }

    // Where the music was copied at the first start.
    void SetMusicFile(std::string path) { m_musicFile = std::move(path); }
    // Answers whether the game's engine window is up; the loop ends when it is. By default the X
    // display's windows are looked at (EngineWindowProbe).
    void SetEngineProbe(std::function<bool()> probe) { m_engineRunning = std::move(probe); }

    // Worker flags, shared with the extraction thread.
    WorkerFlags flags;

    // The folder the program started in (the disk program's folder): packages, "MsgBox" and the
    // uninstaller are found there.
    void SetStartFolder(std::string folder);
    const std::string &StartFolder() const { return m_startFolder; }
    // Lets the next copy of the installer start (the finishing step starts the disk program).
    void SetReleaseInstanceLock(std::function<void()> release) { m_releaseLock = std::move(release); }
    // Starts the programs; tests give a scripted one. Set before Init.
    void SetProcessRunner(ProcessRunner &runner);
    // Ends the process as the display's loss ends it. A box ends by itself when the display goes,
    // maybe before the installer hears of it: its end is then no answer, and nothing acts on it.
    void SetDisplayLost(std::function<void()> end) { m_displayLost = std::move(end); }
    // Opens the folder browser's chooser; by default the desktop's (OpenFolderChooser).
    void SetFolderChooser(std::function<std::unique_ptr<OpenChooser>(const std::string &title)> chooser)
    {
        m_openChooser = std::move(chooser);
    }
    // While a folder chooser is open the stage is drawn and takes no input, as under a modal dialog.
    bool FolderChooserOpen() const { return m_chooser != nullptr; }
    // While a program the installer waits for runs (a message box above all, on either thread), the
    // window is drawn and takes no input, as under a modal dialog; a click on it brings the box
    // above it again.
    bool WaitingForProgram() const { return m_programsWaitedFor > 0; }
    // Shows the installer's own error and notice boxes; by default an OK box of the box program
    // (MsgBox), or the same box drawn by this process where that cannot be started. Tests see what
    // they say.
    enum class SystemBox { Error, Notice };
    void SetSystemBoxes(std::function<void(SystemBox kind, const std::string &message)> show)
    {
        m_showSystemBox = std::move(show);
    }
    // How long the window's making waits for the display to show it before it gives up. Set before Init.
    void SetWindowShowLimit(std::chrono::milliseconds limit) { m_showLimit = limit; }
    // Opens a document or web address; by default the desktop's handler.
    void SetOpener(std::function<void(const std::string &)> opener) { m_open = std::move(opener); }
    Setup &GetSetup() { return *m_setup; }
    // Waits for the extraction worker, when one ran.
    void JoinWorker();

    // ScreenHost.
    void OpenRegistration() override;
    void OpenReadme() override;
    void OpenManual() override;
    void PlayGame() override;
    void RunUninstall() override;
    void Exit() override;
    void StartInstall() override;
    void BrowseForInstallDir() override;
    void ConfirmCancel() override;
    bool ExtractPackage(const std::string &package, const std::string &folder) override;
    void FinishInstall() override;
    void ReportError(const std::string &message) override;
    void WriteMediaDir(const std::string &mediaFolder) override;
    void SetWindowTitle(const std::string &title) override;
    void SetTitleText(const std::string &title) override;
    std::string DefaultInstallDir() override;
    std::string InstallFolder() const override { return m_installFolder; }
    void SetInstallFolder(const std::string &folder) override { m_installFolder = folder; }
    void SetDesktopIconFlag(bool flag) override { m_desktopIcon = flag; }
    bool CancelRequested() const override { return flags.cancel; }
    bool FinishingBegun() const override { return flags.finishingBegun; }

    bool AskYesNo(const std::string &message);
    void ShowNotice(const std::string &message);

private:
    class SetupBridge;
    class WaitingRunner;
    // Kinds of the events posted to the main thread's loop.
    enum PostedKind : int32_t { PostedShowScreen = 1, PostedProgress = 2, PostedFolderChoice = 3 };
    // Nothing once the window stands; else why it cannot, in SDL's words where SDL failed.
    std::optional<std::string> CreateWindow();
    // The hidden window shown; why not where the display did not show it within the limit.
    std::optional<std::string> ShowWindowWithin();
    void ReadMediaDir();
    void OpenValue(const char *key);
    bool OnMainThread() const { return std::this_thread::get_id() == m_mainThread; }
    // One turn of a wait on the main thread, for a program or for a box drawn here: one waiting
    // event, else the update and a frame where something changed. Nothing on another thread.
    void Idle();
    // The screens' update, and a frame only when an event or an update changed something; true
    // when a frame was drawn.
    bool UpdateAndDraw();
    void ApplyCursor();
    void RebuildSetup();
    // The open chooser's answer, once there is one, goes to the loop as an event.
    void PollFolderChooser();
    // The folder browser's end: the chosen folder, or what the user is told.
    void TakeFolderChoice();
    void ShowSystemBox(SystemBox kind, const std::string &message);
    void ShowBox(SystemBox kind, const std::string &title, const std::string &message);
    // The OK box drawn by this process itself, on the calling thread: where the box program cannot
    // be started. On the main thread the window goes on meanwhile (Idle). False where no display
    // showed it.
    bool ShowBoxHere(const std::string &title, const std::string &message);
    // The boxes of the programs waited for, above the window again (a click on it may have raised it).
    void RaiseBoxes();
    // What the user did to the window until now went to a box, or to nothing: no later turn takes it.
    void DropInputUntilNow();
    bool InputDropped(const SDL_Event &event) const;

    UiContext m_context;
    ScreenRegistry m_registry{m_context};
    StringTable m_strings;
    Canvas m_canvas;
    std::unique_ptr<Screens> m_screens;
    std::unique_ptr<SoundSystem> m_sound;
    std::unique_ptr<SoundHandle> m_music;
    std::unique_ptr<SoundHandle> m_click;
    std::unique_ptr<SoundHandle> m_frameSound;
    SDL_Window *m_window = nullptr;
    SDL_Cursor *m_textCursor = nullptr;
    bool m_textCursorWanted = false;
    bool m_textCursorShown = false;
    bool m_videoStarted = false;
    uint32_t m_userEvent = 0;
    bool m_active = true;
    bool m_quit = false;
    std::string m_titleText = "Installation";
    std::string m_installFolder;
    bool m_desktopIcon = true;
    std::string m_musicFile;
    std::function<bool()> m_engineRunning = [] { return false; };
    std::unique_ptr<EngineWindowProbe> m_engineProbe;

    SetupPaths m_setupPaths;
    std::string m_startFolder;
    std::thread::id m_mainThread = std::this_thread::get_id();
    std::unique_ptr<SpawnProcessRunner> m_spawnRunner;
    ProcessRunner *m_runner = nullptr;
    // Every program starts through it: it counts the ones waited for.
    std::unique_ptr<WaitingRunner> m_waitingRunner;
    std::atomic<int> m_programsWaitedFor{0};
    // Input made up to then (SDL's milliseconds) is dropped; nothing while unset.
    std::atomic<bool> m_inputDropSet{false};
    std::atomic<uint32_t> m_inputDroppedUntil{0};
    std::unique_ptr<MessageBoxes> m_boxes;
    std::unique_ptr<SetupBridge> m_bridge;
    std::unique_ptr<Setup> m_setup;
    std::thread m_worker;
    std::function<void()> m_releaseLock;
    std::function<void()> m_displayLost;
    std::function<std::unique_ptr<OpenChooser>(const std::string &)> m_openChooser;
    std::unique_ptr<OpenChooser> m_chooser;
    std::optional<FolderChoice> m_folderChoice;
    std::function<void(SystemBox, const std::string &)> m_showSystemBox;
    std::function<void(const std::string &)> m_open;
    std::chrono::milliseconds m_showLimit{std::chrono::seconds(30)};
};

} // namespace installer
