/*
 * Saves each installer screen as a PNG by starting the real InstallerApp once per media folder and
 * driving it with pushed SDL mouse events, shooting the window surface after each step. A
 * ScratchHome points HOME and the XDG folders at a temporary folder for the whole run, because
 * clicking Install really extracts, and restores them afterwards. Driver pushes events and runs
 * the app's loop until the queue is empty. The progress screen is caught by stopping at it and
 * redrawing through the registry directly, before the worker's posted screens are read; SaveWindow
 * turns the surface into an Image written as PNG.
 */
#include "screenshots.h"

#include "app/installerapp.h"
#include "installer/codepage.h"
#include "installer/currentfolder.h"
#include "sampledisk/paint.h"
#include "ui/screens.h"

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <utility>

namespace installer {

namespace {

// Clicking "Install" really installs: the screens are taken on a scratch machine (home, settings,
// menu and desktop in a temporary folder), never in the user's own home.
class ScratchHome {
public:
    // If mkdtemp fails, m_folder stays empty, no variable is changed and Made() reports false.
    ScratchHome()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "installer-screens.XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, inside the string's own buffer.
        if (::mkdtemp(pattern.data()) == nullptr)
            return;
        m_folder = pattern;
        const std::filesystem::path home(m_folder);
        std::error_code ignored;
        std::filesystem::create_directories(home / "Desktop", ignored);
        Set("HOME", m_folder);
        Set("KESTRUNE_HOME", (home / ".kestrune").string());
        Set("XDG_CONFIG_HOME", (home / ".config").string());
        Set("XDG_DATA_HOME", (home / ".local/share").string());
        Set("XDG_DESKTOP_DIR", (home / "Desktop").string());
    }
    ~ScratchHome()
    {
        // Restores in reverse order, so a name set twice ends with the value it had before the
        // first Set; a name that was unset is unset again.
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
        std::error_code ignored;
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder, ignored);
    }
    // A copy would restore the environment and remove the folder a second time.
    ScratchHome(const ScratchHome &) = delete;
    ScratchHome &operator=(const ScratchHome &) = delete;

    bool Made() const { return !m_folder.empty(); }

private:
    void Set(const char *name, const std::string &value)
    {
        const char *old = std::getenv(name);
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name, value.c_str(), 1);
    }

    std::string m_folder;
    // Each variable set, with its previous value, or nullopt when it was unset.
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// Drives the application through pushed window events, the way a user would.
class Driver {
public:
    explicit Driver(InstallerApp &app) : m_app(app) {}

    // Drains every queued event first, then runs one more turn, so the screen is updated and
    // redrawn for what was just pushed.
    void Settle()
    {
        while (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE)
            (void)m_app.RunOnce();
        (void)m_app.RunOnce(); // one idle turn: update and redraw
    }
    // Stage coordinates become window coordinates by adding the stage origin: with the stage at x
    // 40, stageX 60 is sent as 100.
    void MoveTo(int32_t stageX, int32_t stageY)
    {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.x = m_app.Stage().x + stageX;
        event.motion.y = m_app.Stage().y + stageY;
        (void)SDL_PushEvent(&event);
        Settle();
    }
    void Click(int32_t stageX, int32_t stageY)
    {
        Press(stageX, stageY);
        Settle();
    }
    // Takes events only until the screen is shown: what other threads post after it waits.
    void ClickUntilShown(int32_t stageX, int32_t stageY, const Screen &screen)
    {
        // Stops as soon as the screen is current or the queue is empty; the caller has to check
        // which one happened.
        Press(stageX, stageY);
        while (m_app.Registry().Current() != &screen && SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE)
            (void)m_app.RunOnce();
    }

private:
    // MoveTo settles the hover first; the button down and up are only queued, for the caller to
    // run.
    void Press(int32_t stageX, int32_t stageY)
    {
        MoveTo(stageX, stageY);
        for (const Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            SDL_Event event{};
            event.type = type;
            event.button.button = SDL_BUTTON_LEFT;
            event.button.x = m_app.Stage().x + stageX;
            event.button.y = m_app.Stage().y + stageY;
            (void)SDL_PushEvent(&event);
        }
    }

    InstallerApp &m_app;
};

// A media folder matching no language counts as language 1.
int LanguageNumber(const std::string &mediaFolder)
{
    for (const LanguageInfo &language : InstallerLanguages())
        if (mediaFolder == language.mediaFolder)
            return language.number;
    return 1;
}

} // namespace

Status RenderScreens(const std::string &disk, const std::vector<std::string> &mediaFolders,
                     const std::string &outputFolder, std::vector<std::string> *written)
{
    // Resolved against the folder that is current at the call, before CurrentFolder below is
    // entered.
    const std::filesystem::path output = std::filesystem::absolute(outputFolder);
    std::error_code error;
    std::filesystem::create_directories(output, error);
    if (error)
        return Status::Failure("cannot make " + output.string() + ": " + error.message());
    // One scratch home serves every media folder and is removed when RenderScreens returns.
    const ScratchHome scratch;
    if (!scratch.Made())
        return Status::Failure("cannot make a scratch home in " + std::filesystem::temp_directory_path().string());
    // The charset in use is kept and set again once every folder is done.
    const int charset = FontCharset();
    CurrentFolder folder(disk);
    for (const std::string &media : mediaFolders) {
        SetFontCharset(kEastEuropeCharset);
        InstallerApp app;
        if (!app.Init(InstallerApp::Mode::NewInstallation))
            return Status::Failure(std::string("the installer did not start: ") + SDL_GetError());
        Driver driver(app);
        Screens &screens = app.GetScreens();
        Status status = Status::Ok();
        // After the first failure, later shots are skipped; the failure is returned at the end of
        // that media folder.
        auto shoot = [&](const char *name) {
            if (!status)
                return;
            const std::string path = (output / (std::string(name) + "-" + media + ".png")).string();
            status = SaveWindow(app.Window(), path);
            if (status && written != nullptr)
                written->push_back(path);
        };

        const int number = LanguageNumber(media);
        // Entries are 20 apart from 308, aimed at the middle: language 1 gives y 318, language 2
        // gives 338.
        driver.MoveTo(60, 308 + (number - 1) * 20 + 10);
        shoot("language");
        driver.Click(60, 308 + (number - 1) * 20 + 10);
        driver.MoveTo(60, 318);
        shoot("install");
        driver.Click(60, 318);
        driver.MoveTo(200, 345);
        shoot("licence");
        driver.Click(200, 345);
        driver.MoveTo(140, 348);
        shoot("options");
        // The worker may end the extraction and post the quality screen at once: the progress
        // screen is drawn and shot before anything more is taken from the queue.
        driver.ClickUntilShown(140, 348, screens.progress);
        if (app.Registry().Current() != &screens.progress)
            return Status::Failure("the progress screen was not shown after Install");
        ScreenRegistry &registry = app.Registry();
        // The mouse goes straight to the registry instead of the queue, so hovering is drawn
        // without taking the worker's posted events.
        screens.progress.SetProgress(0.55f);
        registry.DeliverMouse(EventMouseMove, app.Stage().x + 270, app.Stage().y + 345);
        registry.UpdateScreens();
        registry.RedrawScreens();
        shoot("progress");
        // Once the worker is joined, Settle runs everything it posted.
        app.JoinWorker();
        driver.Settle();
        if (app.Registry().Current() != &screens.quality)
            app.PostShowScreen(screens.quality); // an extraction that failed went back to the menu
        driver.Settle();
        // Clicks 5 pixels inside the left edge of the high box.
        driver.Click(screens.quality.HighBox()->Bounds().x + 5, 275);
        driver.MoveTo(270, 348);
        shoot("quality");
        // Only queued here; the settle inside MoveTo shows it.
        app.PostShowScreen(screens.playMenu);
        driver.MoveTo(60, 318);
        shoot("play");
        if (!status)
            return status;
    }
    SetFontCharset(charset);
    return Status::Ok();
}

Status SaveWindow(SDL_Window *window, const std::string &path)
{
    SDL_Surface *surface = SDL_GetWindowSurface(window);
    if (surface == nullptr)
        return Status::Failure(std::string("no window surface: ") + SDL_GetError());
    Image shown;
    // Surface row 0 goes to image row h-1: with h 480, surface row 479 lands in image row 0. Each
    // row is converted to BGR24 on its own because the surface pitch and the image stride may
    // differ.
    shown.Create(static_cast<uint16_t>(surface->w), static_cast<uint16_t>(surface->h), kFormatBGR24, true);
    for (int row = 0; row < surface->h; ++row)
        SDL_ConvertPixels(surface->w, 1, surface->format->format,
                          static_cast<uint8_t *>(surface->pixels) + static_cast<ptrdiff_t>(row) * surface->pitch,
                          surface->pitch, SDL_PIXELFORMAT_BGR24, shown.PixelAddress(0, surface->h - 1 - row),
                          static_cast<int>(shown.Stride()));
    return sampledisk::WritePng(shown, path);
}

} // namespace installer
