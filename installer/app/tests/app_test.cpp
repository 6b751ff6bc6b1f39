#include "app/installerapp.h"
#include "installer/codepage.h"
#include "registry/registry.h"
#include "sampledisk/sampledisk.h"
#include "screenshots.h"
#include "setup/record.h"
#include "setup/startup.h"
#include "stageevents.h"
#include "installer/testsupport/userwithdisk.h"
#include "testsupport/program.h"
#include "testsupport/scopedenv.h"
#include "testsupport/tempdir.h"
#include "testsupport/waituntil.h"

#include <SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <future>
#include <fstream>
#include <iterator>
#include <thread>

namespace installer {
namespace {

// The application on the sample disk, drawn by SDL's dummy video driver.
struct App : ::testing::Test {
    void SetUp() override
    {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        // The language choice is stored in the settings: each test has its own.
        ::setenv("KESTRUNE_HOME", home.Path().c_str(), 1);
        // The default install folder, the menu and the desktop are below HOME: a test's own.
        ::setenv("HOME", home.Path().c_str(), 1);
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_DESKTOP_DIR");
        std::filesystem::create_directories(std::filesystem::path(home.Path()) / "Desktop");
        previousFolder = std::filesystem::current_path();
        std::filesystem::current_path(KESTRUNE_SAMPLE_DISK);
        charset = FontCharset();
        SetFontCharset(kEastEuropeCharset);
        app = std::make_unique<InstallerApp>();
        app->SetProcessRunner(runner);
    }
    void TearDown() override
    {
        app.reset();
        SetFontCharset(charset);
        std::filesystem::current_path(previousFolder);
    }

    void Settle()
    {
        while (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE && app->RunOnce()) {
        }
        (void)app->RunOnce();
    }
    void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }
    void Mouse(Uint32 type, int32_t stageX, int32_t stageY) { Push(test::StageMouseEvent(app->Stage(), type, stageX, stageY)); }
    // A click's events, queued.
    void Queue(int32_t stageX, int32_t stageY)
    {
        Mouse(SDL_MOUSEMOTION, stageX, stageY);
        Mouse(SDL_MOUSEBUTTONDOWN, stageX, stageY);
        Mouse(SDL_MOUSEBUTTONUP, stageX, stageY);
    }
    void Click(int32_t stageX, int32_t stageY)
    {
        Queue(stageX, stageY);
        Settle();
    }
    // The click alone: what it set off on another thread queues its events behind it, and may have
    // ended already when the queue is settled.
    void ClickOnly(int32_t stageX, int32_t stageY)
    {
        Queue(stageX, stageY);
        while (SDL_HasEvent(SDL_MOUSEBUTTONUP) == SDL_TRUE && app->RunOnce()) {
        }
    }
    void KeyPress(SDL_Keycode key)
    {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.sym = key;
        Push(event);
        event.type = SDL_KEYUP;
        Push(event);
    }
    void Type(const char *text)
    {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        std::snprintf(event.text.text, sizeof event.text.text, "%s", text);
        Push(event);
    }
    void WindowEvent(Uint8 what)
    {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = what;
        event.window.windowID = SDL_GetWindowID(app->Window());
        Push(event);
    }
    // The window's pixel as red, green, blue.
    std::array<uint8_t, 3> WindowPixel(int32_t x, int32_t y)
    {
        SDL_Surface *surface = SDL_GetWindowSurface(app->Window());
        Uint32 value = 0;
        std::memcpy(&value,
                    static_cast<uint8_t *>(surface->pixels) + static_cast<ptrdiff_t>(y) * surface->pitch +
                        static_cast<ptrdiff_t>(x) * surface->format->BytesPerPixel,
                    surface->format->BytesPerPixel);
        std::array<uint8_t, 3> rgb{};
        SDL_GetRGB(value, surface->format, &rgb[0], &rgb[1], &rgb[2]);
        return rgb;
    }

    // Programs the installer starts: logged; MsgBox answers from the queue (no when it is empty).
    struct ScriptedRunner : ProcessRunner {
        std::vector<std::pair<std::string, std::vector<std::string>>> calls;
        std::vector<int> answers;
        std::function<int(const std::vector<std::string> &)> onBox; // called on the asking thread
        std::optional<int> Run(const std::string &program, const std::vector<std::string> &arguments, bool) override
        {
            calls.emplace_back(program, arguments);
            if (program.ends_with("/MsgBox") && onBox)
                return onBox(arguments);
            if (!program.ends_with("/MsgBox") || answers.empty())
                return 0;
            const int answer = answers.front();
            answers.erase(answers.begin());
            return answer;
        }
    } runner;
    testsupport::TempDir home;
    std::filesystem::path previousFolder;
    int charset = 0;
    std::unique_ptr<InstallerApp> app;
};

TEST_F(App, WindowCentresTheStageAndPaintsTheBandAroundIt)
{
    ASSERT_TRUE(app->Init(InstallerApp::Mode::NewInstallation));
    SDL_Rect screen{};
    ASSERT_EQ(SDL_GetDisplayBounds(0, &screen), 0);
    EXPECT_EQ(app->Stage(), (Rect{(screen.w - 550) / 2, (screen.h - 440) / 2, 550, 440}));
    EXPECT_EQ(app->GetCanvas().Stage(), app->Stage());
    EXPECT_EQ(app->Registry().Current(), &app->GetScreens().language);
    EXPECT_EQ(app->WindowTitle(), "Tesselund Installation");
    Settle();
    const std::array<uint8_t, 3> band{56, 7, 7};
    EXPECT_EQ(WindowPixel(0, 0), band);
    EXPECT_EQ(WindowPixel(app->Stage().x - 1, app->Stage().y + 10), band);
    EXPECT_EQ(WindowPixel(app->Stage().x + 549, app->Stage().y + 440), band);
    EXPECT_NE(WindowPixel(app->Stage().x, app->Stage().y), band);
}

TEST_F(App, AScriptedRunThroughTheWindowsEvents)
{
    ASSERT_TRUE(app->Init(InstallerApp::Mode::NewInstallation));
    Screens &screens = app->GetScreens();
    Click(60, 350); // German
    EXPECT_EQ(app->Registry().Current(), &screens.installMenu);
    EXPECT_EQ(app->Context().mediaFolder, "MediaGerm");
    EXPECT_EQ(app->TitleText(), "Tesselund-Installation");
    Click(60, 318);
    EXPECT_EQ(app->Registry().Current(), &screens.licence);
    Click(200, 345);
    ASSERT_EQ(app->Registry().Current(), &screens.options);

    // Home, then "." types Delete: the folder loses its first character.
    const std::string folder = app->InstallFolder();
    KeyPress(SDLK_HOME);
    Type(".");
    Settle();
    EXPECT_EQ(app->InstallFolder(), folder.substr(1));
    Type("E");
    Settle();
    EXPECT_EQ(app->InstallFolder(), "E" + folder.substr(1));

    SDL_Event down{};
    down.type = SDL_KEYDOWN;
    down.key.keysym.sym = SDLK_a;
    Push(down);
    Settle();
    EXPECT_TRUE(app->Context().keyHeld);
    KeyPress(SDLK_a);
    Settle();
    EXPECT_FALSE(app->Context().keyHeld);

    // Back to the folder as it was: the first character again.
    KeyPress(SDLK_HOME);
    Type(".");
    Type(folder.substr(0, 1).c_str());
    Settle();
    ASSERT_EQ(app->InstallFolder(), folder);

    ClickOnly(140, 348); // install
    ASSERT_EQ(app->Registry().Current(), &screens.progress);
    // The worker extracts the sample disk's packages; its progress and its end come as events.
    app->JoinWorker();
    Settle();
    EXPECT_EQ(app->Registry().Current(), &screens.quality);
    EXPECT_FLOAT_EQ(static_cast<float>(screens.progress.Progress()), 1.0f);
    EXPECT_FALSE(screens.progress.Visible());

    Click(screens.quality.LowBox()->Bounds().x + 5, 275);
    EXPECT_TRUE(screens.quality.LowBox()->Checked());
    runner.answers = {0}; // the map editor: no
    Click(220, 345);      // continue: the settings package, then the finishing
    EXPECT_TRUE(app->QuitRequested());
    namespace fs = std::filesystem;
    std::ifstream settings(fs::path(folder) / "Data/settings.ini");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(settings), {}), "[video]\ndetail=low\n");
    EXPECT_TRUE(fs::exists(fs::path(folder) / "install.log"));
    EXPECT_TRUE(fs::exists(fs::path(home.Path()) / "Desktop/Tesselund.desktop"));
    EXPECT_TRUE(fs::exists(fs::path(home.Path()) / ".local/share/applications/Tesselund/Tesselund.desktop"));
    // The sample disk's menu entries, the manual in German among them: each opens a file the
    // installation has, or a web address, and each is one the menus take.
    const fs::path menu = fs::path(home.Path()) / ".local/share/applications/Tesselund";
    EXPECT_TRUE(fs::exists(menu / "Tesselund-Handbuch.desktop"));
    const bool validator = std::system("desktop-file-validate --help > /dev/null 2>&1") == 0;
    for (const auto &entry : fs::directory_iterator(menu)) {
        SCOPED_TRACE(entry.path().string());
        std::ifstream in(entry.path());
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const size_t exec = text.find("\nExec=");
        ASSERT_NE(exec, std::string::npos);
        const size_t quote = text.find('"', exec);
        const std::string target = text.substr(quote + 1, text.find('"', quote + 1) - quote - 1);
        EXPECT_TRUE(target.starts_with("https://") || fs::is_regular_file(target)) << target;
        if (validator) {
            EXPECT_EQ(std::system(("desktop-file-validate '" + entry.path().string() + "'").c_str()), 0);
        }
    }
    for (const sampledisk::Package &package : sampledisk::Packages()) {
        for (const rar4::Entry &entry : package.entries) {
            if (entry.kind != rar4::Entry::File)
                continue;
            std::string name = entry.name;
            std::replace(name.begin(), name.end(), '\\', '/');
            std::ifstream in(fs::path(folder) / name, std::ios::binary);
            EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == entry.data) << name;
        }
    }
}

// A box ends by itself when the display goes, maybe before the copy hears of it: its end is no
// answer (a disk prompt's no would take the installation back). After a box the copy looks whether
// its display still answers and, where it does not, ends as the display's loss ends it, before
// anything acts on the box. The end does not return in the program; here it is only counted.
struct DisplayAfterABox {
    const char *name;
    const char *display;
    bool ends;
};

void PrintTo(const DisplayAfterABox &c, std::ostream *out)
{
    *out << c.name;
}

class BoxAndDisplay : public App, public ::testing::WithParamInterface<DisplayAfterABox> {};

TEST_P(BoxAndDisplay, ABoxThatWentWithTheDisplayIsNoAnswer)
{
    std::vector<size_t> endedAfter; // the programs started when the end came
    app->SetDisplayLost([this, &endedAfter] { endedAfter.push_back(runner.calls.size()); });
    ASSERT_TRUE(app->Init(InstallerApp::Mode::NewInstallation));
    Click(20, 318); // English
    Click(60, 318);
    Click(200, 345);
    Click(140, 348); // install
    app->JoinWorker();
    Settle();
    ASSERT_EQ(app->Registry().Current(), &app->GetScreens().quality);
    Click(app->GetScreens().quality.LowBox()->Bounds().x + 5, 275);
    const testsupport::ScopedEnv displayEnv("DISPLAY", GetParam().display);
    runner.answers = {2}; // the box could not stay
    Click(220, 345);      // continue: the map editor's question
    const auto question = std::find_if(runner.calls.begin(), runner.calls.end(),
                                       [](const auto &call) { return call.first.ends_with("/MsgBox"); });
    ASSERT_NE(question, runner.calls.end()) << "no question";
    const size_t startedWithIt = static_cast<size_t>(question - runner.calls.begin()) + 1;
    EXPECT_EQ(endedAfter, GetParam().ends ? std::vector<size_t>{startedWithIt} : std::vector<size_t>{});
}

INSTANTIATE_TEST_SUITE_P(Displays, BoxAndDisplay,
                         ::testing::Values(DisplayAfterABox{"NothingAnswers", ":4093", true},
                                           DisplayAfterABox{"NoneNamed", nullptr, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// What the user does to the window while a box is open goes nowhere, as under a modal window:
// neither while the box runs (the wait's turns read the window's events) nor after it (what is
// still queued when it ends). Continue clicked again during the finishing's question ran the
// finishing again, which took the installation back.
struct BoxInputCase {
    const char *what;
    // To the screen that opens the box.
    std::function<void(App &)> arrange;
    // Opens the box; the user's events come while it is open.
    std::function<void(App &)> open;
    std::function<void(App &)> userEvents;
    // Whether turns of the loop run while the box is open (a message box), or none (the system's).
    bool turnsWhileOpen;
    std::function<void(App &)> check;
};

class InputWhileABoxIsOpen : public App, public ::testing::WithParamInterface<BoxInputCase> {
public:
    std::vector<std::string> systemBoxes;
    size_t questions = 0;

    void ToTheScreens()
    {
        ASSERT_TRUE(app->Init(InstallerApp::Mode::NewInstallation));
        Click(20, 318); // English
        Click(60, 318);
        Click(200, 345);
        ASSERT_EQ(app->Registry().Current(), &app->GetScreens().options);
    }
    void ToTheQualityChoice()
    {
        ToTheScreens();
        Click(140, 348); // install
        app->JoinWorker();
        Settle();
        ASSERT_EQ(app->Registry().Current(), &app->GetScreens().quality);
        Click(app->GetScreens().quality.LowBox()->Bounds().x + 5, 275);
    }
};

TEST_P(InputWhileABoxIsOpen, GoesNowhere)
{
    const BoxInputCase &c = GetParam();
    app->SetSystemBoxes([this, &c](InstallerApp::SystemBox, const std::string &message) {
        systemBoxes.push_back(message);
        if (questions == 0 && systemBoxes.size() == 1)
            c.userEvents(*this);
    });
    runner.onBox = [this, &c](const std::vector<std::string> &) {
        if (++questions == 1) {
            c.userEvents(*this);
            for (int i = 0; c.turnsWhileOpen && i < 100 && SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE; ++i)
                (void)app->RunOnce();
        }
        return 0;
    };
    c.arrange(*this);
    c.open(*this);
    Settle();
    c.check(*this);
}

void InstalledOnce(App &a)
{
    auto &t = static_cast<InputWhileABoxIsOpen &>(a);
    namespace fs = std::filesystem;
    EXPECT_THAT(t.systemBoxes, ::testing::IsEmpty());
    EXPECT_EQ(t.questions, 1u) << "the map editor's question, once";
    EXPECT_TRUE(t.app->QuitRequested());
    const std::string folder = t.app->InstallFolder();
    EXPECT_TRUE(fs::exists(fs::path(folder) / "install.log"));
    const std::optional<Record> record = ReadRecord(RecordFile(registry::DefaultFolder(), folder));
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->Installed());
    EXPECT_EQ(record->runs.size(), 1u);
    EXPECT_TRUE(IsInstalled(registry::DefaultFolder()));
}

void ToAFolderTheBoxRefuses(App &t)
{
    static_cast<InputWhileABoxIsOpen &>(t).ToTheScreens();
    t.app->SetInstallFolder("Games/Tesselund"); // not a whole path: a box says so
    t.app->GetScreens().options.RefreshFolderText();
}
void InstallThere(App &t) { t.Click(140, 348); }
void TypeX(App &t) { t.Type("x"); }
void TheFolderStaysAsItWas(App &t)
{
    EXPECT_EQ(static_cast<InputWhileABoxIsOpen &>(t).questions, 1u);
    EXPECT_EQ(t.app->InstallFolder(), "Games/Tesselund");
}

void PrintTo(const BoxInputCase &c, std::ostream *out) { *out << c.what; }

const BoxInputCase kBoxInputCases[] = {
    {"Continue clicked again while the finishing's question is open",
     [](App &t) { static_cast<InputWhileABoxIsOpen &>(t).ToTheQualityChoice(); }, [](App &t) { t.Click(220, 345); },
     [](App &t) { static_cast<InputWhileABoxIsOpen &>(t).Queue(220, 345); }, true, InstalledOnce},
    {"a key typed into the folder while its box is open", ToAFolderTheBoxRefuses, InstallThere, TypeX, true,
     TheFolderStaysAsItWas},
    {"a key typed into the folder just before its box is answered", ToAFolderTheBoxRefuses, InstallThere, TypeX,
     false, TheFolderStaysAsItWas},
    {"a click on Install while an error box is open",
     [](App &t) {
         ASSERT_TRUE(t.app->Init(InstallerApp::Mode::NewInstallation));
         t.Click(20, 318); // English: the install menu
     },
     [](App &t) { t.app->ReportError("boom"); }, [](App &t) { static_cast<InputWhileABoxIsOpen &>(t).Queue(60, 318); },
     false,
     [](App &t) {
         EXPECT_EQ(static_cast<InputWhileABoxIsOpen &>(t).systemBoxes.size(), 1u);
         EXPECT_EQ(t.app->Registry().Current(), &t.app->GetScreens().installMenu);
     }},
};

INSTANTIATE_TEST_SUITE_P(App, InputWhileABoxIsOpen, ::testing::ValuesIn(kBoxInputCases),
                         [](const ::testing::TestParamInfo<BoxInputCase> &info) {
                             std::string name;
                             for (const char *p = info.param.what; *p != '\0'; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// The progress screen in the middle of a real extraction: the worker waits at the second disk's
// prompt while the window is drawn and saved.
TEST_F(App, ProgressDuringARealExtraction)
{
    namespace fs = std::filesystem;
    testsupport::TempDir copy{"disk"};
    fs::copy(KESTRUNE_SAMPLE_DISK, copy.Path(), fs::copy_options::recursive);
    fs::remove(fs::path(copy.Path()) / "Disk2");
    fs::current_path(copy.Path());
    app->SetStartFolder(copy.Path());
    std::promise<std::string> asked;
    std::promise<void> drawn;
    runner.onBox = [&](const std::vector<std::string> &arguments) {
        asked.set_value(arguments.at(3));
        drawn.get_future().wait();
        std::ofstream(fs::path(copy.Path()) / "Disk2");
        return 1;
    };
    ASSERT_TRUE(app->Init(InstallerApp::Mode::NewInstallation));
    Screens &screens = app->GetScreens();
    Click(20, 318); // English
    Click(60, 318);
    Click(200, 345);
    Click(140, 348); // install
    ASSERT_EQ(app->Registry().Current(), &screens.progress);
    EXPECT_EQ(asked.get_future().get(), "Please insert the disk Disk2");
    Settle();
    const float expected = static_cast<float>(UnpackedSize(sampledisk::Packages()[0]) + UnpackedSize(sampledisk::Packages()[1])) /
                           static_cast<float>(UnpackedSize(sampledisk::Packages()[0]) + UnpackedSize(sampledisk::Packages()[1]) +
                                              UnpackedSize(sampledisk::Packages()[2]));
    EXPECT_NEAR(screens.progress.Progress(), expected, 1e-4);
    const fs::path snapshots = fs::path(KESTRUNE_SNAPSHOT_DIR) / "installer";
    fs::create_directories(snapshots);
    EXPECT_TRUE(SaveWindow(app->Window(), (snapshots / "progress-extracting.png").string()));
    drawn.set_value();
    app->JoinWorker();
    Settle();
    EXPECT_EQ(app->Registry().Current(), &screens.quality);
}

TEST_F(App, OtherThreadsPostProgressAndScreens)
{
    ASSERT_TRUE(app->Init(InstallerApp::Mode::NewInstallation));
    Screens &screens = app->GetScreens();
    Click(60, 350); // German
    ASSERT_EQ(app->Registry().Current(), &screens.installMenu);
    std::thread worker([&] {
        app->PostProgress(0.25f);
        app->PostShowScreen(screens.quality);
    });
    worker.join();
    Settle();
    EXPECT_DOUBLE_EQ(screens.progress.Progress(), 0.25);
    EXPECT_EQ(app->WindowTitle(), "Tesselund Installation - (25.8%)");
    EXPECT_EQ(app->Registry().Current(), &screens.quality);
}

TEST_F(App, InstalledGameOpensThePlayMenuAndPlayStartsTheGameInItsFolder)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(home.Path()) / "Games/Tesselund";
    fs::create_directories(folder);
    std::ofstream(folder / "install.log") << "Tesselund\n";
    std::ofstream(folder / "uninstall") << "u";
    registry::Store(registry::DefaultFolder())
        .Write(registry::Hive::CurrentUser, "SOFTWARE\\Orrindale\\Tesselund", "InstallDir", folder.string());
    registry::Store(registry::DefaultFolder())
        .Write(registry::Hive::CurrentUser, "SOFTWARE\\Orrindale\\Tesselund", "MediaDir", std::string("MediaEngl"));
    ASSERT_TRUE(IsInstalled(registry::DefaultFolder()));
    ASSERT_TRUE(app->Init(InstallerApp::Mode::Installed));
    EXPECT_EQ(app->Registry().Current(), &app->GetScreens().playMenu);

    app->PlayGame();
    ASSERT_EQ(runner.calls.size(), 1u);
    EXPECT_EQ(runner.calls[0].first, (folder / "Tesselund").string());
    EXPECT_EQ(fs::current_path(), folder);
    Settle();
    EXPECT_TRUE(app->QuitRequested());

    runner.calls.clear();
    app->RunUninstall();
    ASSERT_EQ(runner.calls.size(), 1u);
    EXPECT_EQ(runner.calls[0].first, (folder / "uninstall").string());
}

TEST_F(App, MinimisedWindowDrawsNothingUntilRestored)
{
    ASSERT_TRUE(app->Init(InstallerApp::Mode::NewInstallation));
    Settle();
    const int32_t x = app->Stage().x + 20;
    const int32_t y = app->Stage().y + 318;
    const auto plain = WindowPixel(x, y);

    WindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    Mouse(SDL_MOUSEMOTION, 20, 318); // over English: a highlight on the next redraw
    Settle();
    EXPECT_FALSE(app->Active());
    EXPECT_EQ(WindowPixel(x, y), plain);

    WindowEvent(SDL_WINDOWEVENT_RESTORED);
    Settle();
    EXPECT_TRUE(app->Active());
    EXPECT_NE(WindowPixel(x, y), plain);
}

TEST_F(App, ExitEndsTheLoopAndSoDoesTheGamesEngineWindow)
{
    ASSERT_TRUE(app->Init(InstallerApp::Mode::NewInstallation));
    Click(420, 398); // exit
    EXPECT_TRUE(app->QuitRequested());
    EXPECT_FALSE(app->RunOnce());

    app.reset();
    app = std::make_unique<InstallerApp>();
    ASSERT_TRUE(app->Init(InstallerApp::Mode::NewInstallation));
    int probes = 0;
    app->SetEngineProbe([&] { return ++probes == 3; });
    EXPECT_TRUE(app->RunMessageLoop());
    EXPECT_EQ(probes, 3);
}

// The desktop named in user-dirs.dirs, as a German desktop writes it, gets the shortcut.
TEST_F(App, TheDesktopShortcutGoesToTheFolderThatUserDirsNames)
{
    namespace fs = std::filesystem;
    const fs::path config = fs::path(home.Path()) / ".config";
    fs::create_directories(config);
    fs::create_directories(fs::path(home.Path()) / "Schreibtisch");
    std::ofstream(config / "user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n";
    testsupport::ScopedEnv configEnv("XDG_CONFIG_HOME", config.c_str());
    app = std::make_unique<InstallerApp>();
    app->SetProcessRunner(runner);
    ASSERT_TRUE(app->Init(InstallerApp::Mode::NewInstallation));
    Screens &screens = app->GetScreens();
    Click(60, 350); // German
    Click(60, 318);
    Click(200, 345);
    Click(140, 348); // install
    app->JoinWorker();
    Settle();
    ASSERT_EQ(app->Registry().Current(), &screens.quality);
    Click(screens.quality.LowBox()->Bounds().x + 5, 275);
    runner.answers = {0}; // the map editor: no
    Click(220, 345);
    EXPECT_TRUE(app->QuitRequested());
    EXPECT_TRUE(fs::exists(fs::path(home.Path()) / "Schreibtisch/Tesselund.desktop"));
    EXPECT_TRUE(fs::is_empty(fs::path(home.Path()) / "Desktop"));
}

// The start after a restart ("-AdditionalInstall"): the finishing runs again on the installed game and
// makes again what went missing, keeping the first run's log.
TEST_F(App, ResumedRunAfterARestartMakesAgainWhatWentMissing)
{
    namespace fs = std::filesystem;
    ASSERT_TRUE(app->Init(InstallerApp::Mode::NewInstallation));
    Screens &screens = app->GetScreens();
    Click(20, 318); // English
    Click(60, 318);
    Click(200, 345);
    const fs::path folder = app->InstallFolder();
    Click(140, 348);
    app->JoinWorker();
    Settle();
    ASSERT_EQ(app->Registry().Current(), &screens.quality);
    Click(screens.quality.LowBox()->Bounds().x + 5, 275);
    runner.answers = {0};
    Click(220, 345);
    ASSERT_TRUE(app->QuitRequested());
    std::ifstream firstIn(folder / "install.log");
    const std::string firstLog{std::istreambuf_iterator<char>(firstIn), {}};
    const fs::path menuEntry = fs::path(home.Path()) / ".local/share/applications/Tesselund/Tesselund.desktop";
    ASSERT_TRUE(fs::exists(menuEntry));
    fs::remove(menuEntry);
    fs::remove(fs::path(home.Path()) / "Desktop/Tesselund.desktop");
    fs::remove(folder / "uninstall");

    app = std::make_unique<InstallerApp>();
    app->SetProcessRunner(runner);
    runner.calls.clear();
    ASSERT_TRUE(app->Init(InstallerApp::Mode::AdditionalInstallation));
    EXPECT_TRUE(app->QuitRequested());
    EXPECT_TRUE(fs::exists(menuEntry));
    EXPECT_TRUE(fs::exists(fs::path(home.Path()) / "Desktop/Tesselund.desktop"));
    EXPECT_TRUE(fs::exists(folder / "uninstall"));
    std::ifstream in(folder / "install.log");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), firstLog) << "every path was listed already";
}

// A screen at rest draws nothing: only an event, a blink or an animation step brings a frame.
TEST_F(App, AScreenAtRestDrawsNoFrame)
{
    uint64_t now = 1000000;
    app->Context().clock = [&now] { return now; };
    ASSERT_TRUE(app->Init(InstallerApp::Mode::NewInstallation));
    Settle();
    const uint64_t rest = app->Registry().Redraws();
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(app->RunOnce());
    EXPECT_EQ(app->Registry().Redraws(), rest) << "the language screen at rest";

    Mouse(SDL_MOUSEMOTION, 20, 318); // over English: the highlight
    Mouse(SDL_MOUSEMOTION, 21, 318);
    Settle();
    EXPECT_EQ(app->Registry().Redraws(), rest + 1) << "one frame for the events waiting together";

    Click(20, 318);
    Click(60, 318);
    Click(200, 345);
    ASSERT_EQ(app->Registry().Current(), &app->GetScreens().options);
    Settle();
    const uint64_t options = app->Registry().Redraws();
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(app->RunOnce());
    EXPECT_EQ(app->Registry().Redraws(), options) << "the caret has not blinked";
    now += 501;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(app->RunOnce());
    EXPECT_EQ(app->Registry().Redraws(), options + 1) << "one blink, one frame";
}

TEST_F(App, TheArrowComesBackWhenTheMouseLeavesTheEditBox)
{
    ASSERT_TRUE(app->Init(InstallerApp::Mode::NewInstallation));
    Click(20, 318); // English
    Click(60, 318);
    Click(200, 345);
    ASSERT_EQ(app->Registry().Current(), &app->GetScreens().options);
    const Rect box = app->GetScreens().options.FolderBox()->Bounds();
    EXPECT_FALSE(app->TextCursorShown());
    Mouse(SDL_MOUSEMOTION, box.x + 10, box.y + 5);
    Settle();
    EXPECT_TRUE(app->TextCursorShown());
    Mouse(SDL_MOUSEMOTION, box.x + 30, box.y + 5);
    Settle();
    EXPECT_TRUE(app->TextCursorShown()) << "still over the box";
    Mouse(SDL_MOUSEMOTION, box.x + 30, box.y + box.height + 10);
    Settle();
    EXPECT_FALSE(app->TextCursorShown());
}

// A home folder named in UTF-8: the box draws it in the font's code page, the folder stays UTF-8,
// and Backspace takes the whole character.
TEST_F(App, NonAsciiInstallFolderIsShownAndEditedByCharacter)
{
    namespace fs = std::filesystem;
    const fs::path jose = fs::path(home.Path()) / "jos\u00e9";
    fs::create_directories(jose);
    ::setenv("HOME", jose.c_str(), 1);
    ASSERT_TRUE(app->Init(InstallerApp::Mode::NewInstallation));
    Click(20, 318); // English
    Click(60, 318);
    Click(200, 345);
    ASSERT_EQ(app->Registry().Current(), &app->GetScreens().options);
    const std::string folder = app->InstallFolder();
    ASSERT_EQ(folder, jose.string() + "/Games/Tesselund");
    const EditBox &box = *app->GetScreens().options.FolderBox();
    EXPECT_NE(box.Shown().find("jos\xe9/Games"), std::string::npos);

    // Home, then Right over every character up to and including the "é".
    const size_t accent = folder.find("\u00e9");
    KeyPress(SDLK_HOME);
    for (size_t i = 0; i <= accent; ++i)
        KeyPress(SDLK_RIGHT);
    KeyPress(SDLK_BACKSPACE);
    Settle();
    EXPECT_EQ(app->InstallFolder(), folder.substr(0, accent) + folder.substr(accent + 2));
    Type("e");
    Settle();
    EXPECT_EQ(app->InstallFolder(), folder.substr(0, accent) + "e" + folder.substr(accent + 2));
}

TEST_F(App, InstalledModeStartsOnThePlayMenuInTheStoredLanguage)
{
    // No language stored: the folder "MediaEng" is not on the disk.
    EXPECT_FALSE(app->Init(InstallerApp::Mode::Installed));

    app = std::make_unique<InstallerApp>();
    app->WriteMediaDir("MediaItal");
    ASSERT_TRUE(app->Init(InstallerApp::Mode::Installed));
    EXPECT_EQ(app->Registry().Current(), &app->GetScreens().playMenu);
    EXPECT_EQ(app->Context().mediaFolder, "MediaItal");
    EXPECT_EQ(app->TitleText(), "Installazione di Tesselund");
    EXPECT_EQ(FontCharset(), kEastEuropeCharset) << "only the language choice sets the character set";
}

TEST(Screenshots, EveryScreenInTwoLanguages)
{
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The screens click "Install": the installation must not land in the user's home.
    testsupport::TempDir home{"screens-home"};
    testsupport::ScopedEnv homeEnv("HOME", home.Path().c_str());
    const std::string out = std::string(KESTRUNE_SNAPSHOT_DIR) + "/installer";
    std::vector<std::string> written;
    const Status status = RenderScreens(KESTRUNE_SAMPLE_DISK, {"MediaEngl", "MediaGerm"}, out, &written);
    ASSERT_TRUE(status) << status.Error();
    EXPECT_EQ(written.size(), 14u);
    for (const std::string &path : written)
        EXPECT_GT(std::filesystem::file_size(path), 10000u) << path;
    // Each is a picture of the whole window, and each screen in each language is a picture of its
    // own: a screen that did not change, or a language that was not taken, gives two equal files.
    std::vector<std::string> contents;
    for (const std::string &path : written) {
        SCOPED_TRACE(path);
        contents.push_back(testsupport::TempDir::ReadFile(path));
        const std::string &png = contents.back();
        ASSERT_GT(png.size(), 24u);
        EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
        EXPECT_EQ(png.substr(12, 4), "IHDR");
        EXPECT_EQ(png.substr(16, 8), contents.front().substr(16, 8)) << "a size other than the first picture's";
    }
    for (size_t i = 0; i < contents.size(); ++i)
        for (size_t j = i + 1; j < contents.size(); ++j)
            EXPECT_NE(contents[i], contents[j]) << written[i] << " and " << written[j] << " are the same picture";
    EXPECT_TRUE(std::filesystem::is_empty(home.Path()));
    EXPECT_STREQ(std::getenv("HOME"), home.Path().c_str());
}

} // namespace
} // namespace installer

namespace installer {
namespace {

// The copy's process: the one whose program lies in a private folder of the temporary folder; 0
// when there is none.
pid_t CopyProcess(const std::filesystem::path &tempFolder)
{
    namespace fs = std::filesystem;
    for (const auto &item : fs::directory_iterator("/proc")) {
        const std::string name = item.path().filename().string();
        std::error_code error;
        const fs::path exe = fs::read_symlink(item.path() / "exe", error);
        if (!error && exe.parent_path().parent_path() == tempFolder && std::isdigit(static_cast<unsigned char>(name[0])))
            return static_cast<pid_t>(std::stoi(name));
    }
    return 0;
}

// The program run as a user runs it, its errors into `errors`; its exit status, or nothing when it
// had not ended within the time (it is ended then).
std::optional<int> RunProgram(const std::vector<std::string> &command, const std::filesystem::path &errors)
{
    const pid_t child = testsupport::StartProgram(command, errors);
    if (const std::optional<int> status = testsupport::WaitForExit(child))
        return status;
    ::kill(child, SIGKILL);
    (void)testsupport::WaitForExit(child);
    return std::nullopt;
}

// Where no display can be opened (no DISPLAY, as over ssh, or one that does not answer), SDL would
// fall back to its off-screen driver: the first start and the copy each say in one line that no
// display could be opened and end with 1, and the copy does not stay behind, unseen, holding the
// installer's lock.
TEST(Program, WithoutADisplayEachStartSaysSoAndEnds)
{
    namespace fs = std::filesystem;
    struct Case {
        const char *what;
        bool copy;
        const char *display;
    };
    const Case cases[] = {
        {"first start, no DISPLAY", false, nullptr},
        {"the copy, no DISPLAY", true, nullptr},
        {"first start, a DISPLAY that does not answer", false, ":4093"},
        {"the copy, a DISPLAY that does not answer", true, ":4093"},
    };
    testsupport::TempDir root{"program"};
    const fs::path base = root.Path();
    const fs::path disk = base / "disk";
    fs::create_directories(disk);
    fs::copy_file(KESTRUNE_INSTALLER_BIN, disk / "installer");
    testsupport::ScopedEnv homeEnv("HOME", (base / "home").c_str());
    testsupport::ScopedEnv configEnv("XDG_CONFIG_HOME", (base / "config").c_str());
    testsupport::ScopedEnv runEnv("XDG_RUNTIME_DIR", (base / "run").c_str());
    testsupport::ScopedEnv registryEnv("KESTRUNE_HOME", (base / "registry").c_str());
    testsupport::ScopedEnv tmpEnv("TMPDIR", (base / "tmp").c_str());
    testsupport::ScopedEnv videoEnv("SDL_VIDEODRIVER", nullptr);
    testsupport::ScopedEnv audioEnv("SDL_AUDIODRIVER", "dummy");
    testsupport::ScopedEnv waylandEnv("WAYLAND_DISPLAY", nullptr);
    testsupport::ScopedEnv displayEnv("DISPLAY", nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const char *folder : {"tmp", "run"})
            fs::create_directories(base / folder);
        displayEnv.Set(c.display);
        std::vector<std::string> command{(disk / "installer").string()};
        if (c.copy)
            command.insert(command.end(), {"-CDPath", disk.string()});
        const std::optional<int> status = RunProgram(command, base / "errors.txt");
        EXPECT_EQ(status, 1);
        const std::string errors = testsupport::TempDir::ReadFile(base / "errors.txt");
        EXPECT_TRUE(errors.starts_with("installer: no display could be opened")) << errors;
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
        // No copy left behind, running or in the temporary folder, and the lock is free.
        pid_t copy = CopyProcess(base / "tmp");
        for (int i = 0; i < 50 && copy == 0 && !c.copy && status == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            copy = CopyProcess(base / "tmp");
        }
        EXPECT_EQ(copy, 0);
        if (copy != 0) {
            ::kill(copy, SIGKILL);
            for (int i = 0; i < 100 && CopyProcess(base / "tmp") != 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        InstanceLock lock(StartupPaths::FromEnvironment().lockFile);
        EXPECT_TRUE(lock.TryAcquire());
        EXPECT_TRUE(fs::is_empty(base / "tmp"));
        fs::remove_all(base / "tmp");
    }
}

// The window cannot be made: the error box says why, in SDL's words where SDL failed. The display
// stops answering between the copy's look at it and its window (a session ending as the installer
// starts): SDL would make the window on its off-screen driver, where it runs on unseen and nobody
// can end it. Or the video driver asked for is not there.
TEST(Program, AWindowThatCannotBeMadeIsNotMadeAndTheBoxSaysWhy)
{
    const struct {
        const char *driver;
        const char *display;
        std::string error;
    } cases[] = {
        {nullptr, ":4093", "Could not create window: no display could be opened: DISPLAY=:4093 does not answer"},
        {"kestrune-none", ":4093", "Could not create window: kestrune-none not available"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.error);
        testsupport::ScopedEnv videoEnv("SDL_VIDEODRIVER", c.driver);
        testsupport::ScopedEnv audioEnv("SDL_AUDIODRIVER", "dummy");
        testsupport::ScopedEnv waylandEnv("WAYLAND_DISPLAY", nullptr);
        testsupport::ScopedEnv displayEnv("DISPLAY", c.display);
        InstallerApp app;
        std::vector<std::string> errors;
        app.SetSystemBoxes([&errors](InstallerApp::SystemBox, const std::string &message) { errors.push_back(message); });
        EXPECT_FALSE(app.Init(InstallerApp::Mode::NewInstallation));
        EXPECT_EQ(errors, std::vector<std::string>{c.error});
    }
}

// The program itself: a first start prepares the copy and starts it; a copy finding another one
// running ends at once with 0.
TEST(Program, FirstStartAndSecondCopy)
{
    namespace fs = std::filesystem;
    testsupport::TempDir root{"program"};
    const fs::path base = root.Path();
    fs::create_directories(base / "tmp");
    fs::create_directories(base / "run");
    const fs::path disk = base / "disk";
    fs::create_directories(disk);
    fs::copy_file(KESTRUNE_INSTALLER_BIN, disk / "installer");
    ::setenv("HOME", (base / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (base / "config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (base / "run").c_str(), 1);
    ::setenv("KESTRUNE_HOME", (base / "registry").c_str(), 1);
    ::setenv("TMPDIR", (base / "tmp").c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);

    // A running copy holds the lock.
    InstanceLock running(StartupPaths::FromEnvironment().lockFile);
    ASSERT_TRUE(running.TryAcquire());
    const std::string second = "'" + (disk / "installer").string() + "' -CDPath '" + disk.string() + "'";
    EXPECT_EQ(std::system(second.c_str()), 0);

    const std::string first = "'" + (disk / "installer").string() + "'";
    EXPECT_EQ(std::system(first.c_str()), 0);
    // The copy runs on its own: without its disk it cannot go past its start, whenever it starts.
    fs::remove_all(disk);
    EXPECT_EQ(ReadGameString(base / "registry", "ExeCDPath"), (disk / "installer").string());
    // The resume entry is written by the finishing step, only while an offer is open.
    EXPECT_FALSE(fs::exists(base / "config/autostart" / kAutostartName));
    // The copy, unable to go on without its disk, takes its private folder with it when it ends.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return fs::is_empty(base / "tmp"); }));
}

// A copy killed while it runs leaves its private folder; the next start takes it away.
TEST(Program, AKilledCopysFolderGoesAtTheNextStart)
{
    namespace fs = std::filesystem;
    ::unsetenv("TMPDIR"); // another test's folder, gone with it
    const test::UserWithDisk user("program", KESTRUNE_SAMPLE_DISK);
    const fs::path &base = user.base;
    const fs::path &disk = user.disk;
    testsupport::ScopedEnv videoEnv("SDL_VIDEODRIVER", "dummy");
    testsupport::ScopedEnv audioEnv("SDL_AUDIODRIVER", "dummy");

    const auto findCopy = [&] { return CopyProcess(base / "tmp"); };
    ASSERT_EQ(std::system(("'" + (disk / "installer").string() + "'").c_str()), 0);
    pid_t copy = 0;
    ASSERT_TRUE(testsupport::WaitUntil([&] { return (copy = findCopy()) != 0; })) << "the copy runs on its language screen";
    ASSERT_EQ(::kill(copy, SIGKILL), 0);
    // A killed process lets go of its locks (its folder's and the running copy's) only when its
    // last thread has ended. Its first thread is a zombie before that, while the others still tear
    // down what they share (a moment on an idle machine, longer on a busy one), and its program is
    // gone from /proc before that too: it has ended once each of its threads is a zombie or gone.
    const auto ended = [copy] {
        std::error_code error;
        for (fs::directory_iterator task("/proc/" + std::to_string(copy) + "/task", error), end;
             !error && task != end; task.increment(error)) {
            std::ifstream stat(task->path() / "stat");
            std::string text;
            if (!std::getline(stat, text))
                continue; // gone
            const size_t name = text.rfind(')');
            if (name == std::string::npos || name + 2 >= text.size() ||
                (text[name + 2] != 'Z' && text[name + 2] != 'X'))
                return false;
        }
        return true;
    };
    ASSERT_TRUE(testsupport::WaitUntil(ended)) << "the killed copy has not ended";
    ASSERT_FALSE(fs::is_empty(base / "tmp")) << "a kill leaves the folder";

    // The next start: a copy without its disk, which stops at once, having tidied up.
    const std::string next = "'" + (disk / "installer").string() + "' -CDPath '" + (base / "no disk").string() + "'";
    EXPECT_NE(std::system((next + " 2>/dev/null").c_str()), 0);
    EXPECT_TRUE(fs::is_empty(base / "tmp"));
}

} // namespace
} // namespace installer
