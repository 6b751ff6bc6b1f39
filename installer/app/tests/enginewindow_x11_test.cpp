// The engine's window seen on a real X server (run under xvfb-run).
#include "app/enginewindow.h"
#include "app/installerapp.h"
#include "installer/codepage.h"
#include "testsupport/tempdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

// Last: Xlib's macros (None, Status) would rename the test framework's own names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace installer {
namespace {

// A top-level window as another program makes it, on a connection of its own.
class ForeignWindow {
public:
    // Creates a 64 by 48 top-level window, gives it the class and the title, maps it and syncs, so
    // that a probe on another connection sees it as soon as the constructor returns.
    ForeignWindow(Display *display, const char *windowClass, const char *title) : m_display(display)
    {
        m_window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 64, 48, 0, 0, 0);
        // XClassHint takes writable strings, so the class is copied with its terminator into a
        // buffer of its own.
        std::vector<char> name(windowClass, windowClass + std::strlen(windowClass) + 1);
        // The instance name and the class name are the same string, so a match on either one finds
        // it.
        XClassHint hint{name.data(), name.data()};
        XSetClassHint(display, m_window, &hint);
        XChangeProperty(display, m_window, XInternAtom(display, "_NET_WM_NAME", False),
                        XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(title), static_cast<int>(std::strlen(title)));
        XMapWindow(display, m_window);
        XSync(display, False);
    }
    // Destroying and syncing here means the next case's look no longer finds this window.
    ~ForeignWindow()
    {
        XDestroyWindow(m_display, m_window);
        XSync(m_display, False);
    }
    ForeignWindow(const ForeignWindow &) = delete;
    ForeignWindow &operator=(const ForeignWindow &) = delete;
    Window Id() const { return m_window; }

private:
    Display *m_display;
    Window m_window;
};

struct EngineWindow : ::testing::Test {
    void SetUp() override
    {
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr) << "no X server: run under xvfb-run";
    }
    void TearDown() override
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }
    // What a window manager keeps on the root.
    void SetClientList(const std::vector<Window> &windows)
    {
        // Format-32 property data goes to Xlib as longs, so each Window id is widened into a long
        // array.
        std::vector<long> ids(windows.begin(), windows.end());
        XChangeProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_CLIENT_LIST", False),
                        XA_WINDOW, 32, PropModeReplace, reinterpret_cast<const unsigned char *>(ids.data()),
                        static_cast<int>(ids.size()));
        XSync(display, False);
    }
    void DropClientList()
    {
        XDeleteProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_CLIENT_LIST", False));
        XSync(display, False);
    }
    // A fresh probe for each call, so no earlier look's result stands within its interval; its
    // clock reads the fixture's `now`.
    bool Look()
    {
        EngineWindowProbe probe([this] { return now; });
        EXPECT_TRUE(probe.Connected());
        return probe.EngineRunning();
    }

    Display *display = nullptr;
    // A fake clock in milliseconds, read by the probes; only the interval test moves it.
    uint64_t now = 1000;
};

struct WindowCase {
    const char *windowClass;
    const char *title;
    bool engine;
};

// Only an exact class and an exact title count: a lower-case class, another class, a longer title
// or an empty one is no engine.
constexpr WindowCase kWindows[] = {
    {"TQV_KERNEL", "ORD engine", true},
    {"TQV_KERNEL", "ORD engine 2", false},
    {"TQV_KERNEL", "", false},
    {"tqv_kernel", "ORD engine", false},
    {"Tesselund", "ORD engine", false},
};

TEST_F(EngineWindow, FoundByItsClassAndTitle)
{
    // No engine window exists before the loop's first case.
    EXPECT_FALSE(Look());
    for (const WindowCase &c : kWindows) {
        SCOPED_TRACE(std::string(c.windowClass) + " / " + c.title);
        // Each window lives for a single case and is gone before the next one is looked for.
        ForeignWindow window(display, c.windowClass, c.title);
        EXPECT_EQ(Look(), c.engine);
    }
}

// With a window manager, its list of clients is what counts: a window it does not list (an
// unmanaged helper) is no engine window.
TEST_F(EngineWindow, TheWindowManagersClientListIsRead)
{
    ForeignWindow other(display, "Other", "Other");
    ForeignWindow engine(display, "TQV_KERNEL", "ORD engine");
    // Both windows exist, but the list names only the other one.
    SetClientList({other.Id()});
    EXPECT_FALSE(Look());
    SetClientList({other.Id(), engine.Id()});
    EXPECT_TRUE(Look());
    // Without the property, the probe falls back on the root's children, where the engine window
    // is.
    DropClientList();
    EXPECT_TRUE(Look()) << "no list: the root's children";
}

TEST_F(EngineWindow, ALookStandsForItsInterval)
{
    EngineWindowProbe probe([this] { return now; });
    EXPECT_FALSE(probe.EngineRunning());
    ForeignWindow engine(display, "TQV_KERNEL", "ORD engine");
    // The first look, at 1000, found nothing; at 999 ms plus kIntervalMs that answer still stands
    // although the window now exists.
    now += EngineWindowProbe::kIntervalMs - 1;
    EXPECT_FALSE(probe.EngineRunning());
    // At 1000 plus kIntervalMs the interval is over, so the probe looks again and finds the
    // window.
    now += 1;
    EXPECT_TRUE(probe.EngineRunning());
}

// The installer on its real X window: its loop ends once the engine shows its window.
TEST_F(EngineWindow, TheInstallersLoopEndsWhenTheEngineWindowAppears)
{
    testsupport::TempDir home{"engine-home"};
    ::setenv("HOME", home.Path().c_str(), 1);
    ::setenv("KESTRUNE_HOME", home.Path().c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    const std::filesystem::path previous = std::filesystem::current_path();
    // The sample disk is the current folder while the app runs, and the previous folder comes back
    // only after the app's block has destroyed it.
    std::filesystem::current_path(KESTRUNE_SAMPLE_DISK);
    {
        InstallerApp app;
        ASSERT_TRUE(app.Init(InstallerApp::Mode::NewInstallation));
        // With no engine window, each round of the loop returns true and the installer goes on.
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(app.RunOnce()) << "no engine yet";
        ForeignWindow engine(display, "TQV_KERNEL", "ORD engine");
        // Once the window exists, the message loop ends on its own and the installer marks itself
        // as asked to quit.
        EXPECT_TRUE(app.RunMessageLoop());
        EXPECT_TRUE(app.QuitRequested());
    }
    std::filesystem::current_path(previous);
}

} // namespace
} // namespace installer
