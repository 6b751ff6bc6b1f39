#include "app/installerapp.h"

#include "app/displaycheck.h"
#include "app/enginewindow.h"
#include "app/input.h"
#include "setupbridge_p.h"
#include "showbox.h"
#include "windowid_p.h"
#include "x11windows_p.h"
#include "registry/registry.h"
#include "setup/installkeys.h"
#include "setup/setup.h"
#include "sound/audiooutput.h"
#include "sound/soundsystem.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace installer {

namespace {

constexpr const char *kWindowsKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";

// While idle the loop waits for an event between two updates instead of spinning: briefly while
// something moves (a fade draws a frame every turn), longer at rest, where an update draws nothing
// and only a caret's blink (every 500 ms) has to be met in time.
constexpr int kMovingWaitMs = 10;
constexpr int kRestingWaitMs = 50;

std::optional<std::string> ReadString(registry::Hive hive, const char *key, const char *name)
{
    try {
        const auto value = registry::Store(registry::DefaultFolder()).Read(hive, key, name);
        if (value && std::holds_alternative<std::string>(*value))
            return std::get<std::string>(*value);
    } catch (const com::Error &) {
        // A value that cannot be read leaves its target unchanged.
    }
    return std::nullopt;
}

} // namespace

InstallerApp::InstallerApp() : InstallerApp(SetupPaths::FromEnvironment()) {}

InstallerApp::InstallerApp(SetupPaths setupPaths)
    : m_screens(std::make_unique<Screens>(m_context, m_registry, *this, m_strings)),
      m_sound(std::make_unique<SoundSystem>()), m_music(std::make_unique<SoundHandle>(*m_sound)),
      m_click(std::make_unique<SoundHandle>(*m_sound)), m_frameSound(std::make_unique<SoundHandle>(*m_sound)),
      m_musicFile((std::filesystem::temp_directory_path() / "Back.ogg").string()), m_setupPaths(std::move(setupPaths))
{
    std::error_code error;
    m_startFolder = std::filesystem::current_path(error).string();
    m_spawnRunner = std::make_unique<SpawnProcessRunner>([this] { Idle(); });
    m_runner = m_spawnRunner.get();
    m_bridge = std::make_unique<SetupBridge>(*this);
    RebuildSetup();
    m_context.clickSound = m_click.get();
    m_context.frameSound = m_frameSound.get();
    m_context.leftButtonDown = [] { return (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) != 0; };
    m_context.showTextCursor = [this] { m_textCursorWanted = true; };
}

InstallerApp::~InstallerApp()
{
    m_engineProbe.reset();
    JoinWorker();
    if (m_textCursor != nullptr)
        SDL_FreeCursor(m_textCursor);
    if (m_window != nullptr)
        SDL_DestroyWindow(m_window);
    if (m_videoStarted)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::optional<std::string> InstallerApp::CreateWindow()
{
    // Started already by the display check (main): this keeps the same display.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return std::string(SDL_GetError());
    m_videoStarted = true;
    // Where the display stopped answering since the start looked, SDL falls back to a driver that
    // draws into memory: a window there would run on unseen, and nobody could end it.
    if (auto unseen = WhyUnseen())
        return unseen;
    // The work area, then the window over it; the stage is centred on the whole screen's size.
    SDL_Rect work{0, 0, 0, 0};
    SDL_Rect screen{0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(0, &work) != 0 || SDL_GetDisplayBounds(0, &screen) != 0)
        return std::string(SDL_GetError());
    // Made hidden: SDL waits without end for an X window it shows to be mapped, which a window
    // manager that is starting may never do. It is shown here, and given up after a while.
    m_window = SDL_CreateWindow(kWindowTitle, work.x, work.y, work.w, work.h,
                                SDL_WINDOW_BORDERLESS | SDL_WINDOW_MAXIMIZED | SDL_WINDOW_HIDDEN);
    if (m_window == nullptr)
        return std::string(SDL_GetError());
    SDL_SetWindowTitle(m_window, kWindowTitle);
    if (auto unshown = ShowWindowWithin()) {
        SDL_DestroyWindow(m_window);
        m_window = nullptr;
        return unshown;
    }
    m_active = true;
    const int32_t left = work.x;
    const int32_t top = work.y;
    const int32_t right = screen.w;
    const int32_t bottom = screen.h;
    m_registry.SetStage({left + (right - left - kStageWidth) / 2, top + (bottom - top - kStageHeight) / 2,
                         kStageWidth, kStageHeight});
    return std::nullopt;
}

std::optional<std::string> InstallerApp::ShowWindowWithin()
{
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(m_window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
        // Mapped already, SDL shows it without waiting.
        if (!x11::MapWithin(info.info.x11.display, info.info.x11.window, m_showLimit))
            return "the display did not show the window within " +
                   std::to_string(std::chrono::duration_cast<std::chrono::seconds>(m_showLimit).count()) + " seconds";
    }
#endif
    SDL_ShowWindow(m_window);
    return std::nullopt;
}

bool InstallerApp::Init(Mode mode)
{
    if (const auto why = CreateWindow()) {
        ReportError("Could not create window: " + *why);
        return false;
    }
    m_userEvent = SDL_RegisterEvents(1);
    SDL_StartTextInput();
    m_engineProbe = std::make_unique<EngineWindowProbe>([this] { return m_context.Now(); });
    if (m_engineProbe->Connected())
        m_engineRunning = [this] { return m_engineProbe->EngineRunning(); };

    // A sound file that cannot be played is said in the installer's own box.
    m_sound->Init(CreateSdlOutput(), [this](const std::string &text, const std::string &caption) {
        ShowBox(SystemBox::Error, caption, text);
    });
    m_sound->SetCategoryVolume(1.0f, 0);
    (void)m_music->Load(m_musicFile, true);

    Screens &screens = *m_screens;
    const auto registerSet = [&](ScreenSet set) {
        for (Screen *screen : screens.Set(set))
            m_registry.RegisterScreen(*screen);
    };
    Screen *first = nullptr;
    if (mode == Mode::NewInstallation) {
        registerSet(ScreenSet::Language);
        first = &screens.language;
    } else {
        ReadMediaDir();
        if (!m_strings.Load(m_context.mediaFolder + "\\strings.txt")) {
            ReportError("Cannot load string table. Application will terminate.");
            return false;
        }
        if (mode == Mode::AdditionalInstallation) {
            flags.additionalInstall = true;
            registerSet(ScreenSet::AdditionalInstall);
            first = &screens.progress;
        } else {
            registerSet(ScreenSet::Installed);
            first = &screens.playMenu;
            m_installFolder = DefaultInstallDir();
        }
    }

    m_canvas.Init(m_window);
    m_canvas.SetBandColour(kBand[0], kBand[1], kBand[2]);
    m_registry.InitScreens(m_canvas);
    m_canvas.SetStage(m_registry.Stage());
    m_registry.RedrawScreens();
    m_registry.UpdateScreens();
    m_registry.ShowScreen(*first);

    if (mode != Mode::NewInstallation)
        SetTitleText(m_strings.Get("STR_APP_TITLE"));
    m_music->Play();

    if (mode == Mode::AdditionalInstallation) {
        flags.extractionFinished = true;
        flags.cancel = false;
        FinishInstall();
    }
    return true;
}

bool InstallerApp::RunMessageLoop()
{
    while (RunOnce()) {
    }
    m_music->Stop();
    return true;
}

bool InstallerApp::RunOnce()
{
    if (m_quit)
        return false;
    PollFolderChooser();
    SDL_Event event;
    if (SDL_PollEvent(&event) != 0) {
        HandleEvent(event);
        return !m_quit;
    }
    bool moving = false;
    if (m_active) {
        if (m_engineRunning()) {
            m_quit = true;
            return false;
        }
        moving = UpdateAndDraw();
    }
    (void)SDL_WaitEventTimeout(nullptr, moving ? kMovingWaitMs : kRestingWaitMs);
    return !m_quit;
}

bool InstallerApp::UpdateAndDraw()
{
    m_registry.UpdateScreens();
    if (!m_context.TakeRedrawRequest())
        return false;
    m_registry.RedrawScreens();
    return true;
}

void InstallerApp::ApplyCursor()
{
    if (m_textCursorWanted == m_textCursorShown)
        return;
    if (m_textCursorWanted) {
        if (m_textCursor == nullptr)
            m_textCursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_IBEAM);
        SDL_SetCursor(m_textCursor);
    } else {
        SDL_SetCursor(SDL_GetDefaultCursor());
    }
    m_textCursorShown = m_textCursorWanted;
}

void InstallerApp::HandleEvent(const SDL_Event &event)
{
    // Whatever an event changes is drawn at the next idle turn, once the queue is empty.
    m_context.RequestRedraw();
    if (event.type == SDL_QUIT) {
        m_quit = true;
        return;
    }
    if (m_userEvent != 0 && event.type == m_userEvent) {
        if (event.user.code == PostedShowScreen) {
            m_registry.ShowScreen(*static_cast<Screen *>(event.user.data1));
        } else if (event.user.code == PostedProgress) {
            float fraction = 0;
            const auto bits = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(event.user.data1));
            std::memcpy(&fraction, &bits, sizeof fraction);
            m_screens->progress.SetProgress(fraction);
        } else if (event.user.code == PostedFolderChoice) {
            TakeFolderChoice();
        }
        return;
    }
    if (event.type == SDL_WINDOWEVENT) {
        switch (event.window.event) {
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
        case SDL_WINDOWEVENT_FOCUS_LOST:
            m_active = false;
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            m_active = true;
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            m_active = true;
            m_registry.UpdateScreens();
            m_registry.RedrawScreens();
            if (WaitingForProgram())
                RaiseBoxes();
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            m_registry.RedrawScreens();
            break;
        default:
            break;
        }
        return;
    }
    if (m_chooser)
        return; // the chooser has the user's attention
    if (InputDropped(event)) {
        // So has a box: the window waits with it, and a click on the window brings the box back.
        if (event.type == SDL_MOUSEBUTTONDOWN && WaitingForProgram())
            RaiseBoxes();
        return;
    }
    for (const InputEvent &input : TranslateEvent(event)) {
        switch (input.kind) {
        case InputEvent::Mouse:
            // The text cursor lasts until the mouse moves: a move off the edit box brings the arrow back.
            if (input.code == EventMouseMove)
                m_textCursorWanted = false;
            m_registry.DeliverMouse(input.code, input.x, input.y);
            ApplyCursor();
            break;
        case InputEvent::Key:
            m_registry.DeliverKey(input.code);
            break;
        case InputEvent::KeyDown:
            m_context.keyHeld = true;
            break;
        case InputEvent::KeyUp:
            m_context.keyHeld = false;
            break;
        }
    }
}

void InstallerApp::PostShowScreen(Screen &screen)
{
    SDL_Event event{};
    event.type = m_userEvent;
    event.user.code = PostedShowScreen;
    event.user.data1 = &screen;
    (void)SDL_PushEvent(&event);
}

void InstallerApp::PostProgress(float fraction)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &fraction, sizeof bits);
    SDL_Event event{};
    event.type = m_userEvent;
    event.user.code = PostedProgress;
    event.user.data1 = reinterpret_cast<void *>(static_cast<uintptr_t>(bits));
    (void)SDL_PushEvent(&event);
}

void InstallerApp::Exit()
{
    SDL_Event event{};
    event.type = SDL_QUIT;
    if (SDL_PushEvent(&event) != 1)
        m_quit = true;
}


void InstallerApp::ReportError(const std::string &message)
{
    ShowSystemBox(SystemBox::Error, message);
}

void InstallerApp::ShowNotice(const std::string &message)
{
    ShowSystemBox(SystemBox::Notice, message);
}

void InstallerApp::ShowSystemBox(SystemBox kind, const std::string &message)
{
    ShowBox(kind, m_titleText, message);
}

void InstallerApp::ShowBox(SystemBox kind, const std::string &title, const std::string &message)
{
    // The box program started as the questions start it: this process has other threads (the
    // worker, the sound), and a fork of it may run nothing but an exec. Where it cannot be started
    // (a disk without it), this process draws the same box itself; where no display shows either
    // box, the message is said on the error output (by the box program, or here).
    if (m_showSystemBox) {
        m_showSystemBox(kind, message);
    } else if (!m_boxes->ShowOwnBox(title, message) && !ShowBoxHere(title, message)) {
        std::fprintf(stderr, "installer: %s\n", message.c_str());
    }
    // The box has a loop of its own: what the user did to the window meanwhile waits in the
    // window's queue, and would act only now, on whatever the screen shows after the box.
    if (OnMainThread())
        DropInputUntilNow();
}

bool InstallerApp::ShowBoxHere(const std::string &title, const std::string &message)
{
    msgbox::BoxContent box;
    box.title = title;
    box.message = message;
    const std::string ok = m_strings.Get("STR_OK");
    box.buttons = {ok.empty() ? std::string("OK") : ok};
    // The window is the main thread's: the worker's boxes have no owner.
    box.owner = OnMainThread() ? X11WindowId(m_window) : 0;
    box.showLimit = msgbox::ShowLimit(std::getenv(msgbox::kShowLimitVariable));
    // As a box program waited for: the window takes no input meanwhile, and on the main thread the
    // box's wait takes the window's events and draws it, as the wait for a program does.
    ++m_programsWaitedFor;
    const msgbox::Answer answer =
        msgbox::AskInProcess(box, OnMainThread() ? std::function<void()>([this] { Idle(); }) : nullptr);
    DropInputUntilNow();
    --m_programsWaitedFor;
    return answer.button.has_value();
}

void InstallerApp::DropInputUntilNow()
{
    // Only the main thread reads the window's events; the others' waits end while it reads them.
    if (OnMainThread() && m_videoStarted)
        SDL_PumpEvents();
    m_inputDroppedUntil = SDL_GetTicks();
    m_inputDropSet = true;
}

bool InstallerApp::InputDropped(const SDL_Event &event) const
{
    if (!IsUserInput(event))
        return false;
    return WaitingForProgram() ||
           (m_inputDropSet && static_cast<int32_t>(event.common.timestamp - m_inputDroppedUntil) <= 0);
}

void InstallerApp::RaiseBoxes()
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    const std::string title = m_strings.Get("STR_APP_TITLE");
    if (m_window == nullptr || title.empty() || SDL_GetWindowWMInfo(m_window, &info) != SDL_TRUE)
        return;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11) {
        (void)x11::RaiseDialogs(info.info.x11.display, info.info.x11.window, title);
        XFlush(info.info.x11.display);
    }
#endif
}

void InstallerApp::WriteMediaDir(const std::string &mediaFolder)
{
    try {
        registry::Store(registry::DefaultFolder())
            .Write(registry::Hive::CurrentUser, kGameKey, "MediaDir", std::string(mediaFolder));
    } catch (const com::Error &) {
        // Not kept: the next start asks for the language again.
    }
}

void InstallerApp::ReadMediaDir()
{
    if (auto folder = ReadString(registry::Hive::CurrentUser, kGameKey, "MediaDir"))
        m_context.mediaFolder = *folder;
}

std::string InstallerApp::DefaultInstallDir()
{
    // The programs folder of the settings, else the user's own games folder: a user installs
    // without writing to the system's folders.
    const char *home = std::getenv("HOME");
    const std::string programFiles = ReadString(registry::Hive::LocalMachine, kWindowsKey, "ProgramFilesDir")
                                         .value_or(std::string(home != nullptr ? home : "") + "/Games");
    return programFiles + "/" + Slashes(m_strings.Get("PATH_GAME_DIR"));
}

void InstallerApp::SetWindowTitle(const std::string &title)
{
    if (m_window != nullptr && title != WindowTitle())
        SDL_SetWindowTitle(m_window, title.c_str());
}

std::string InstallerApp::WindowTitle() const
{
    return m_window != nullptr ? SDL_GetWindowTitle(m_window) : std::string();
}

void InstallerApp::SetTitleText(const std::string &title)
{
    m_titleText = title;
    SetWindowTitle(title);
}

} // namespace installer
