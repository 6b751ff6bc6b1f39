// The installer waiting for its real message box on a real X server (run under xvfb-run), clicked as
// a user clicks (xdotool): the window takes no input while the box is open, and a click on it brings
// the box above it again, as a window manager that raises what is clicked would have hidden it. The
// installer's own boxes are drawn by the box program too, or by the installer itself where the box
// program cannot be started.

// gtest first: Xlib's macros (None, Status), which SDL's window information brings, would break it.
#include <gtest/gtest.h>

#include "app/installerapp.h"
#include "installer/testsupport/userwithdisk.h"
#include "setup/setup.h"
#include "setup/startup.h"
#include "testsupport/program.h"
#include "testsupport/scopedenv.h"
#include "testsupport/tempdir.h"
#include "testsupport/waituntil.h"
#include "stageevents.h"

#include <SDL.h>

#include <sys/prctl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "installer/testsupport/x11box.h"
#include "x11windows_p.h"
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace installer {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kDeadline = testsupport::GenerousWait;

// The installer as the sample disk starts it on this X display: a home of its own, the sample disk the
// current folder, no sound; the folder and the environment back as they were at the end.
class OnTheSampleDisk {
public:
    explicit OnTheSampleDisk(const char *homeName) : m_home(homeName)
    {
        std::filesystem::current_path(KESTRUNE_SAMPLE_DISK);
    }
    ~OnTheSampleDisk() { std::filesystem::current_path(m_previous); }
    OnTheSampleDisk(const OnTheSampleDisk &) = delete;
    OnTheSampleDisk &operator=(const OnTheSampleDisk &) = delete;

    const testsupport::TempDir &Home() const { return m_home; }

private:
    testsupport::TempDir m_home;
    testsupport::ScopedEnv m_homeEnv{"HOME", m_home.Path().c_str()};
    testsupport::ScopedEnv m_registryEnv{"KESTRUNE_HOME", m_home.Path().c_str()};
    testsupport::ScopedEnv m_videoEnv{"SDL_VIDEODRIVER", "x11"};
    testsupport::ScopedEnv m_audioEnv{"SDL_AUDIODRIVER", "dummy"};
    std::filesystem::path m_previous = std::filesystem::current_path();
};

// Where the window lies among the root's children, bottom first; -1 when it is not one.
int StackingPlace(Display *display, Window window)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    int place = -1;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0 && children != nullptr) {
        for (unsigned i = 0; i < count; ++i) {
            if (children[i] == window)
                place = static_cast<int>(i);
        }
        XFree(children);
    }
    return place;
}

// The viewable dialog window titled `title`, once it is there.
Window WaitForBox(Display *display, const std::string &title)
{
    for (const auto end = Clock::now() + kDeadline; Clock::now() < end;) {
        for (const Window window : x11::TopLevelWindows(display)) {
            XWindowAttributes attributes{};
            if (x11::IsDialog(display, window) && x11::Title(display, window) == title &&
                XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable)
                return window;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

bool BoxAbove(Display *display, Window box, Window installer)
{
    return StackingPlace(display, box) > StackingPlace(display, installer);
}

TEST(MessageBoxOverTheWindow, AClickOnTheWindowGoesNowhereAndBringsTheBoxBack)
{
    if (std::system("command -v xdotool > /dev/null") != 0)
        GTEST_SKIP() << "xdotool is needed to click as a user does";
    const OnTheSampleDisk disk("boxes-home");
    {
        InstallerApp app;
        ASSERT_TRUE(app.Init(InstallerApp::Mode::NewInstallation));
        const auto click = [&app](int32_t x, int32_t y) {
            for (const Uint32 type : {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
                SDL_Event event = test::StageMouseEvent(app.Stage(), type, x, y);
                ASSERT_EQ(SDL_PushEvent(&event), 1);
            }
            for (int i = 0; i < 20; ++i)
                ASSERT_TRUE(app.RunOnce());
        };
        click(20, 318); // English: the install menu, and the boxes' title
        ASSERT_EQ(app.Registry().Current(), &app.GetScreens().installMenu);
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        ASSERT_EQ(SDL_GetWindowWMInfo(app.Window(), &info), SDL_TRUE);
        const Window window = info.info.x11.window;
        const Rect stage = app.Stage();

        // The user's side, on a connection of its own while the installer waits for the box.
        std::promise<bool> raisedAgain;
        std::thread user([&] {
            const std::unique_ptr<Display, int (*)(Display *)> display(XOpenDisplay(nullptr), XCloseDisplay);
            const Window box = display ? WaitForBox(display.get(), "Tesselund Setup") : 0;
            if (box == 0) {
                raisedAgain.set_value(false);
                return;
            }
            // A window manager raises the window clicked on; then the click on Install.
            XRaiseWindow(display.get(), window);
            XSync(display.get(), False);
            const bool hidden = !BoxAbove(display.get(), box, window);
            const std::string xdotool = "xdotool mousemove " + std::to_string(stage.x + 60) + " " +
                                        std::to_string(stage.y + 318) + " click 1";
            bool again = hidden && std::system(xdotool.c_str()) == 0;
            for (const auto end = Clock::now() + kDeadline; again && !BoxAbove(display.get(), box, window);) {
                again = Clock::now() < end;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            raisedAgain.set_value(again);
            // Yes, with the box's own keys: Return on its first button. Sent to the box alone: a
            // key typed on the server's keyboard while the box has the focus would be pressed
            // there and released to a box gone by then, and stay down, repeating into every later
            // box. The box goes at the key's press: its release finds no window.
            const x11::IgnoredErrors ignored(display.get());
            test::SendKey(display.get(), box, XK_Return);
        });
        const bool answer = app.AskYesNo("Go on?");
        user.join();
        EXPECT_TRUE(raisedAgain.get_future().get()) << "the box is above the window again";
        EXPECT_TRUE(answer);
        for (int i = 0; i < 20; ++i)
            ASSERT_TRUE(app.RunOnce());
        EXPECT_EQ(app.Registry().Current(), &app.GetScreens().installMenu) << "the click went nowhere";
    }
}

// The installer's own boxes (an error, a notice, a sound file that cannot be played) are drawn by
// the box program, started as the questions start it: the installer runs other threads (the
// worker, the sound), and a fork of it that went on without an exec could wait for ever for a lock
// one of them held at the fork. The process that draws each box runs the box program's file. Where
// the box program cannot be started (a disk without it, or its file not executable), the installer
// draws the same box itself, without a fork: the process that draws it is the installer's (here
// the test's), and the box is answered as any other.
struct OwnBox {
    const char *what;
    const char *title;
    std::function<void(InstallerApp &, const std::filesystem::path &scratch)> show;
};

void PrintTo(const OwnBox &c, std::ostream *out) { *out << c.what; }

// Where the installer starts from: the folder it finds the box program in, or not.
struct StartFolder {
    const char *what;
    // The folder, made in `scratch`; the sample disk where there is none.
    std::function<std::filesystem::path(const std::filesystem::path &scratch)> make;
    bool boxProgram; // the box program draws the box; else the installer itself
};

void PrintTo(const StartFolder &c, std::ostream *out) { *out << c.what; }

class OwnBoxes : public ::testing::TestWithParam<std::tuple<OwnBox, StartFolder>> {};

struct Drawer {
    pid_t pid = 0;            // 0: no box on the screen, or it does not say
    std::filesystem::path exe; // its program's file
};

// The process that says it made the window, as it runs it now; none when it does not say.
Drawer DrawerOf(Display *display, Window window)
{
    int format = 0;
    unsigned long count = 0;
    const auto bytes = x11::Property(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL,
                                     format, count);
    if (bytes.size() < sizeof(long))
        return {};
    long pid = 0;
    std::memcpy(&pid, bytes.data(), sizeof pid);
    std::error_code error;
    return {static_cast<pid_t>(pid), std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error)};
}

TEST_P(OwnBoxes, AreDrawnByTheBoxProgramOrTheInstallerItself)
{
    const auto &[c, start] = GetParam();
    const OnTheSampleDisk disk("own-boxes-home");
    const std::filesystem::path folder = start.make(disk.Home().Path());
    std::promise<Drawer> drawnBy;
    std::atomic<bool> done{false};
    std::thread user([&] {
        const test::DisplayHandle display = test::OpenDisplay();
        const Window box = display ? test::WaitForWindow(display.get(), c.title, [&done] { return done.load(); }) : 0;
        drawnBy.set_value(box != 0 ? DrawerOf(display.get(), box) : Drawer{});
        if (box != 0) {
            test::SendKey(display.get(), box, XK_Return);
            EXPECT_TRUE(test::WaitUntilGone(display.get(), box)) << "the box stays after its answer";
        }
    });
    {
        InstallerApp app;
        if (!folder.empty())
            app.SetStartFolder(folder.string());
        c.show(app, disk.Home().Path());
    }
    done = true; // a box not shown by then is none
    user.join();
    const Drawer drawer = drawnBy.get_future().get();
    ASSERT_GT(drawer.pid, 0) << "no box on the screen";
    if (start.boxProgram)
        EXPECT_EQ(drawer.exe.filename(), "MsgBox");
    else
        EXPECT_EQ(drawer.pid, ::getpid()) << "not drawn by the installer itself: " << drawer.exe;
}

const StartFolder kStartFolders[] = {
    {"the disk", [](const std::filesystem::path &) { return std::filesystem::path(); }, true},
    {"a disk without the box program",
     [](const std::filesystem::path &scratch) {
         std::filesystem::create_directories(scratch / "disk");
         return scratch / "disk";
     },
     false},
    {"a disk whose box program is not executable",
     [](const std::filesystem::path &scratch) {
         std::filesystem::create_directories(scratch / "disk");
         std::filesystem::copy_file(std::filesystem::path(KESTRUNE_SAMPLE_DISK) / "MsgBox", scratch / "disk/MsgBox");
         std::filesystem::permissions(scratch / "disk/MsgBox", std::filesystem::perms::owner_read |
                                                                    std::filesystem::perms::owner_write);
         return scratch / "disk";
     },
     false},
};

std::string TestName(const char *what)
{
    std::string name;
    for (const char *p = what; *p != '\0'; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(
    Installer, OwnBoxes,
    ::testing::Combine(::testing::Values(
        OwnBox{"an error on another thread", "Installation",
               [](InstallerApp &app, const std::filesystem::path &) {
                   ASSERT_TRUE(app.Init(InstallerApp::Mode::NewInstallation));
                   std::thread([&app] { app.ReportError("The package cannot be read."); }).join();
               }},
        OwnBox{"a notice", "Installation",
               [](InstallerApp &app, const std::filesystem::path &) {
                   ASSERT_TRUE(app.Init(InstallerApp::Mode::NewInstallation));
                   app.ShowNotice("There is no desktop folder.");
               }},
        OwnBox{"a sound file that cannot be played", "sound file is bad",
               [](InstallerApp &app, const std::filesystem::path &scratch) {
                   std::ofstream(scratch / "Back.ogg") << "not a sound";
                   app.SetMusicFile((scratch / "Back.ogg").string());
                   ASSERT_TRUE(app.Init(InstallerApp::Mode::NewInstallation));
               }}),
                       ::testing::ValuesIn(kStartFolders)),
    [](const ::testing::TestParamInfo<std::tuple<OwnBox, StartFolder>> &info) {
        return TestName(std::get<0>(info.param).what) + "_from_" + TestName(std::get<1>(info.param).what);
    });

// While a box is open on the main thread, the installer's window goes on as under any program it
// waits for: a window that covered part of the stage goes, and the installer takes that event and
// draws the stage again before the box is answered, whether the box program draws the box or the
// installer itself.
class WindowUnderABox : public ::testing::TestWithParam<StartFolder> {};

// The pixel values of the window in `area`; empty when they cannot be read.
std::vector<unsigned long> PixelsIn(Display *display, Window window, const XRectangle &area)
{
    const auto destroy = [](XImage *image) { XDestroyImage(image); }; // a macro
    const std::unique_ptr<XImage, decltype(destroy)> image(
        XGetImage(display, window, area.x, area.y, area.width, area.height, AllPlanes, ZPixmap), destroy);
    std::vector<unsigned long> pixels;
    for (int y = 0; image && y < area.height; ++y) {
        for (int x = 0; x < area.width; ++x)
            pixels.push_back(XGetPixel(image.get(), x, y));
    }
    return pixels;
}

// A window over `area` of the installer's window, then gone: until the installer draws the area
// again it shows what the cover left there (the window has no background the server would paint).
// What came of it: "drawn again" once the area is drawn again within the deadline.
std::string CoveredAndUncovered(Display *display, Window installer, const XRectangle &area)
{
    constexpr unsigned long kCover = 0x00FF00; // a colour none of the screens has
    const auto covered = [&] {
        const std::vector<unsigned long> pixels = PixelsIn(display, installer, area);
        return pixels.empty() ? -1 : std::count(pixels.begin(), pixels.end(), kCover);
    };
    if (covered() != 0)
        return "the stage has the cover's colour already";
    XSetWindowAttributes attributes{};
    attributes.background_pixel = kCover;
    const Window cover = XCreateWindow(display, installer, area.x, area.y, area.width, area.height, 0, CopyFromParent,
                                       InputOutput, CopyFromParent, CWBackPixel, &attributes);
    XMapRaised(display, cover);
    XSync(display, False);
    const bool shown = testsupport::WaitUntil([&] { return covered() == area.width * area.height; });
    XDestroyWindow(display, cover);
    XSync(display, False);
    if (!shown)
        return "the cover did not show";
    return testsupport::WaitUntil([&] { return covered() == 0; }) ? "drawn again" : "not drawn again";
}

TEST_P(WindowUnderABox, IsDrawnAgainBeforeTheAnswer)
{
    const StartFolder &start = GetParam();
    const OnTheSampleDisk disk("window-under-box-home");
    const std::filesystem::path folder = start.make(disk.Home().Path());
    InstallerApp app;
    if (!folder.empty())
        app.SetStartFolder(folder.string());
    ASSERT_TRUE(app.Init(InstallerApp::Mode::NewInstallation));
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(app.RunOnce());
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_EQ(SDL_GetWindowWMInfo(app.Window(), &info), SDL_TRUE);
    const Window window = info.info.x11.window;
    // The stage's lower part, below the box.
    const Rect stage = app.Stage();
    const XRectangle area{static_cast<short>(stage.x + 20), static_cast<short>(stage.y + stage.height - 100), 200, 80};

    std::promise<std::string> seen;
    std::thread user([&] {
        const test::DisplayHandle display = test::OpenDisplay();
        const Window box = display ? test::WaitForWindow(display.get(), "Installation") : 0;
        seen.set_value(box != 0 ? CoveredAndUncovered(display.get(), window, area) : "no box");
        if (box != 0)
            test::SendKey(display.get(), box, XK_Return);
    });
    app.ShowNotice("The window goes on under this box.");
    user.join();
    EXPECT_EQ(seen.get_future().get(), "drawn again") << "while the box is open";
}

INSTANTIATE_TEST_SUITE_P(Installer, WindowUnderABox, ::testing::ValuesIn(kStartFolders),
                         [](const ::testing::TestParamInfo<StartFolder> &info) { return TestName(info.param.what); });

// The real installer from a copy of the disk that lacks the box program, as a user starts it: the
// error that ends it (an installed game whose string table cannot be read) is a box on the screen,
// drawn by the copy itself, which Return answers; the copy then ends with 1.
TEST(OwnBoxWithoutTheBoxProgram, TheInstallersErrorIsOnTheScreen)
{
    namespace fs = std::filesystem;
    // The copy is the first start's child, which ends at once: the copy comes to the test.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const struct Reaper {
        ~Reaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
    } reaper;
    const test::UserWithDisk user("no-box-program", KESTRUNE_SAMPLE_DISK);
    fs::remove(user.disk / "MsgBox");
    const fs::path game = user.base / "home/Games/Tesselund";
    fs::create_directories(game);
    for (const char *file : {"install.log", Setup::kUninstaller})
        std::ofstream(game / file) << "";
    WriteGameString(user.base / "registry", "InstallDir", game.string());
    WriteGameString(user.base / "registry", "MediaDir", "MediaNone");
    const testsupport::ScopedEnv videoEnv("SDL_VIDEODRIVER", "x11");
    const testsupport::ScopedEnv audioEnv("SDL_AUDIODRIVER", "dummy");
    const testsupport::ScopedEnv waylandEnv("WAYLAND_DISPLAY", nullptr);

    const fs::path errors = user.base / "errors.txt";
    EXPECT_EQ(testsupport::WaitForExit(testsupport::StartProgram({(user.disk / "installer").string()}, errors)), 0);
    const test::DisplayHandle display = test::OpenDisplay();
    ASSERT_NE(display, nullptr) << "no X display";
    const Window window = test::WaitForWindow(display.get(), InstallerApp::kWindowTitle);
    ASSERT_NE(window, 0u) << "no window of the copy: " << testsupport::TempDir::ReadFile(errors);
    const Drawer copy = DrawerOf(display.get(), window);
    ASSERT_GT(copy.pid, 0);
    // The copy's end without a box on the screen is the end of the look.
    std::optional<int> ended;
    const Window box = test::WaitForWindow(display.get(), "Installation", [&] {
        ended = testsupport::WaitForExit(copy.pid, std::chrono::milliseconds(0));
        return ended.has_value();
    });
    if (box == 0) {
        if (!ended) {
            ::kill(copy.pid, SIGKILL);
            (void)testsupport::WaitForExit(copy.pid);
        }
        FAIL() << "no box on the screen: " << testsupport::TempDir::ReadFile(errors);
    }
    EXPECT_EQ(DrawerOf(display.get(), box).pid, copy.pid) << "not drawn by the copy itself";
    const test::Picture picture = test::DrawnPicture(display.get(), box, [](const test::Picture &drawn) {
        return std::any_of(drawn.pixels.begin(), drawn.pixels.end(),
                           [&drawn](std::uint32_t pixel) { return pixel != drawn.pixels[0]; });
    });
    EXPECT_FALSE(picture.pixels.empty()) << "the box is not drawn";
    test::SendKey(display.get(), box, XK_Return);
    const std::optional<int> status = testsupport::WaitForExit(copy.pid);
    if (!status) {
        ::kill(copy.pid, SIGKILL);
        (void)testsupport::WaitForExit(copy.pid);
    }
    EXPECT_EQ(status, 1) << testsupport::TempDir::ReadFile(errors);
}

} // namespace
} // namespace installer
