// The installer's window on a real X server whose window manager shows it late, or never, as one
// that is starting may take the window's map request and lose it: the window's making waits for a
// late one within its default limit, and gives up a lost one within its limit; the error box that
// says why is given up too when the display does not show it either, its text said on the error
// output, and the start ends. With a display that shows it, the window stands.
// gtest first: Xlib's macros (None, Status) would break it.
#include <gtest/gtest.h>

#include "app/installerapp.h"
#include "installer/testsupport/x11manager.h"
#include "testsupport/inchild.h"
#include "testsupport/scopedenv.h"
#include "testsupport/tempdir.h"

#include <X11/Xlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace installer {
namespace {

using std::chrono::milliseconds;

// What the window's making came to, in a process of its own: a making that waits for ever is
// ended there. `limit` is the window's (else its default); the error box is said to the test
// unless `realBox`, where the box program of the sample disk shows it (or the installer itself,
// started from `startFolder` where that has no box program), its error output into `errors`.
std::optional<std::string> MakeTheWindow(std::optional<milliseconds> limit, bool realBox = false,
                                         const std::filesystem::path &errors = {},
                                         const std::filesystem::path &startFolder = {})
{
    return testsupport::InChildWithin([&] {
        testsupport::ScopedEnv videoEnv("SDL_VIDEODRIVER", "x11");
        testsupport::ScopedEnv audioEnv("SDL_AUDIODRIVER", "dummy");
        if (!errors.empty())
            ::dup2(::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600), STDERR_FILENO);
        std::filesystem::current_path(KESTRUNE_SAMPLE_DISK);
        InstallerApp app;
        if (!startFolder.empty())
            app.SetStartFolder(startFolder.string());
        if (limit)
            app.SetWindowShowLimit(*limit);
        std::string said;
        if (!realBox)
            app.SetSystemBoxes([&said](InstallerApp::SystemBox, const std::string &message) { said += message; });
        return std::string(app.Init(InstallerApp::Mode::NewInstallation) ? "made" : "not made") + ": " + said;
    });
}

TEST(WindowShow, ADisplayThatNeverShowsTheWindowIsGivenUpWithTheReason)
{
    {
        // The window manager's part, taken and never played: every map request stays unanswered.
        const test::SlowWindowManager manager(std::nullopt);
        ASSERT_TRUE(manager.Managing()) << "no X display, or another window manager";
        const std::optional<std::string> said = MakeTheWindow(std::chrono::seconds(2));
        ASSERT_TRUE(said.has_value()) << "the window's making waited for ever";
        EXPECT_EQ(*said, "not made: Could not create window: the display did not show the window within 2 seconds");
    }
    EXPECT_EQ(MakeTheWindow(std::chrono::seconds(2)), "made: ");
}

// A window manager that is starting maps the window half a second after it was asked: the
// default limit waits for it.
TEST(WindowShow, AWindowManagerThatShowsTheWindowLateIsWaitedFor)
{
    const test::SlowWindowManager manager(milliseconds(500));
    ASSERT_TRUE(manager.Managing()) << "no X display, or another window manager";
    EXPECT_EQ(MakeTheWindow(std::nullopt), "made: ");
}

// The error box that says why the window is not there goes to the same display, which shows it
// no more than the window: it is given up within its own limit, its text said on the error
// output, and the start ends (its copy then ends with its exit code, the lock let go). So it is
// where the installer draws the box itself, its disk having no box program.
TEST(WindowShow, TheErrorBoxThatTheDisplayNeverShowsIsGivenUpToo)
{
    const test::SlowWindowManager manager(std::nullopt);
    ASSERT_TRUE(manager.Managing()) << "no X display, or another window manager";
    const testsupport::ScopedEnv boxLimit("KESTRUNE_BOX_SHOW_LIMIT_MS", "1000");
    const testsupport::TempDir folder{"window-show"};
    const std::filesystem::path errors = std::filesystem::path(folder.Path()) / "errors.txt";
    const std::filesystem::path noBoxProgram = std::filesystem::path(folder.Path()) / "disk";
    std::filesystem::create_directories(noBoxProgram);
    const std::string why = "Could not create window: the display did not show the window within 2 seconds\n";
    const struct {
        const char *drawer;
        std::filesystem::path startFolder;
        std::string said;
    } cases[] = {
        {"the box program", {},
         "MsgBox: no box was shown (the display did not show the box within 1 second): Installation: " + why},
        {"the installer itself", noBoxProgram, "installer: " + why},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.drawer);
        const std::optional<std::string> said = MakeTheWindow(std::chrono::seconds(2), true, errors, c.startFolder);
        ASSERT_TRUE(said.has_value()) << "the start waits for a box nobody sees";
        EXPECT_EQ(*said, "not made: ");
        EXPECT_EQ(testsupport::TempDir::ReadFile(errors), c.said);
    }
}

} // namespace
} // namespace installer
