// The installer's window on a real X server whose window manager never shows it, as one that is
// starting may take the window's map request and lose it: the window's making gives up within its
// limit, and the error box says why; with a display that shows it, the window stands.
// gtest first: Xlib's macros (None, Status) would break it.
#include <gtest/gtest.h>

#include "app/installerapp.h"
#include "testsupport/inchild.h"
#include "testsupport/scopedenv.h"

#include <X11/Xlib.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace installer {
namespace {

// What the window's making came to, in a process of its own: a making that waits for ever is
// ended there.
std::optional<std::string> MakeTheWindow()
{
    return testsupport::InChildWithin([] {
        testsupport::ScopedEnv videoEnv("SDL_VIDEODRIVER", "x11");
        testsupport::ScopedEnv audioEnv("SDL_AUDIODRIVER", "dummy");
        InstallerApp app;
        app.SetWindowShowLimit(std::chrono::seconds(2));
        std::string said;
        app.SetSystemBoxes([&said](InstallerApp::SystemBox, const std::string &message) { said += message; });
        return std::string(app.Init(InstallerApp::Mode::NewInstallation) ? "made" : "not made") + ": " + said;
    });
}

TEST(WindowShow, ADisplayThatNeverShowsTheWindowIsGivenUpWithTheReason)
{
    {
        // The window manager's part, taken and never played: every map request stays unanswered.
        const std::unique_ptr<Display, int (*)(Display *)> manager(XOpenDisplay(nullptr), XCloseDisplay);
        ASSERT_TRUE(manager) << "no X display";
        XSelectInput(manager.get(), DefaultRootWindow(manager.get()), SubstructureRedirectMask);
        XSync(manager.get(), False);
        const std::optional<std::string> said = MakeTheWindow();
        ASSERT_TRUE(said.has_value()) << "the window's making waited for ever";
        EXPECT_EQ(*said, "not made: Could not create window: the display did not show the window within 2 seconds");
    }
    EXPECT_EQ(MakeTheWindow(), "made: ");
}

} // namespace
} // namespace installer
