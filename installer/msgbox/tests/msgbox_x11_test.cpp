// The real MsgBox program on a virtual X server: the installer reads its answer from the exit code,
// so each way of answering is made with the keyboard or the window's close request and the code read.
// gtest first: Xlib's macros (None, Bool) would break its headers.
#include <gtest/gtest.h>

#include "installer/testsupport/x11box.h"
#include "testsupport/waituntil.h"

#include <X11/keysym.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kDeadline = testsupport::GenerousWait;


// The number MsgBox has the asker's descriptor under: open in it, not closed on an exec.
constexpr int kInherited = 20;

// Starts MsgBox with a box of `buttons` buttons titled `title`, `inherited` (when not -1) open in
// it as kInherited; its pid.
pid_t StartBox(int buttons, const std::string &title, int inherited = -1)
{
    std::vector<std::string> arguments{KESTRUNE_MSGBOX, std::to_string(buttons), title, "(60,12,268,18)", "Go on?",
                                       "(8,70,376,64)", "Yes", "(140,170,110,17)", buttons == 2 ? "No" : "",
                                       "(0,0,0,0)"};
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    if (inherited != -1)
        ::posix_spawn_file_actions_adddup2(&actions, inherited, kInherited);
    pid_t child = 0;
    EXPECT_EQ(::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ), 0);
    ::posix_spawn_file_actions_destroy(&actions);
    return child;
}

// What the descriptors of the process that draws `program`'s box (its child) stand for.
std::vector<std::string> BoxDescriptors(pid_t program)
{
    const std::string where = "/proc/" + std::to_string(program);
    std::ifstream children(where + "/task/" + std::to_string(program) + "/children");
    pid_t box = 0;
    if (!(children >> box))
        return {};
    std::vector<std::string> held;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/" + std::to_string(box) + "/fd", error))
        held.push_back(std::filesystem::read_symlink(entry.path(), error).string());
    return held;
}

std::string PipeOf(int descriptor)
{
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(descriptor), error).string();
}

// Runs MsgBox with a box of `buttons` buttons, answers it with the keys (none: the window's close
// request) and returns its exit code (-1: it did not end).
int AnswerBox(int buttons, const std::vector<KeySym> &keys)
{
    static int boxes = 0;
    const std::string title = "Kestrune box " + std::to_string(++boxes);
    // A pipe's write end the asker holds: a reader waiting for its end must not wait for the box.
    int asker[2] = {-1, -1};
    EXPECT_EQ(::pipe2(asker, O_CLOEXEC), 0);
    const pid_t child = StartBox(buttons, title, asker[1]);
    const installer::test::DisplayHandle display = installer::test::OpenDisplay();
    EXPECT_NE(display, nullptr) << "no X display";
    const Window window = display ? installer::test::WaitForWindow(display.get(), title) : 0;
    EXPECT_NE(window, 0u) << "the box did not show";
    if (window) {
        const std::vector<std::string> held = BoxDescriptors(child);
        EXPECT_FALSE(held.empty()) << "no box process found";
        EXPECT_EQ(std::count(held.begin(), held.end(), PipeOf(asker[1])), 0) << "the box holds the asker's pipe";
    }
    ::close(asker[0]);
    ::close(asker[1]);
    if (window) {
        if (keys.empty())
            installer::test::SendClose(display.get(), window);
        for (const KeySym key : keys)
            installer::test::SendKey(display.get(), window, key);
    }
    int status = 0;
    for (const auto end = Clock::now() + kDeadline; Clock::now() < end;) {
        if (::waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return -1;
}

// 1 for the first button, 0 for the second or a box closed unanswered. A question is on its second
// button (no) at first, so Return alone answers no; Tab and the arrow keys move between the buttons.
// A box with one button was acknowledged however it was closed. The box's process holds none of
// the asker's descriptors.
TEST(MsgBox, ExitCodeIsTheAnswer)
{
    const struct {
        const char *what;
        int buttons;
        std::vector<KeySym> keys;
        int code;
    } cases[] = {
        {"Return alone takes no", 2, {XK_Return}, 0},
        {"Tab to yes", 2, {XK_Tab, XK_Return}, 1},
        {"Tab to yes and back", 2, {XK_Tab, XK_Tab, XK_Return}, 0},
        {"Left to yes", 2, {XK_Left, XK_KP_Enter}, 1},
        {"Escape", 2, {XK_Escape}, 0},
        {"Tab to yes, then Escape", 2, {XK_Tab, XK_Escape}, 0},
        {"closed", 2, {}, 0},
        {"OK", 1, {XK_Return}, 1},
        {"OK by Escape", 1, {XK_Escape}, 1},
        {"OK closed", 1, {}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(AnswerBox(c.buttons, c.keys), c.code);
    }
}

// Ended while its box is open (the installer that asked is gone, or it was killed), the program
// takes its box with it: the box is drawn in a process of its own, which must not stay on the
// screen with nobody to take its answer.
TEST(MsgBox, TheBoxGoesWithTheProgram)
{
    for (const int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(::strsignal(signal));
        const std::string title = "Kestrune box ended by " + std::to_string(signal);
        const pid_t child = StartBox(2, title);
        const installer::test::DisplayHandle display = installer::test::OpenDisplay();
        ASSERT_NE(display, nullptr) << "no X display";
        const Window window = installer::test::WaitForWindow(display.get(), title);
        ASSERT_NE(window, 0u) << "the box did not show";
        ASSERT_EQ(::kill(child, signal), 0);
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(installer::test::WaitUntilGone(display.get(), window)) << "the box stays on the screen";
    }
}

} // namespace
