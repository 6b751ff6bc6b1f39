// The real MsgBox program on a virtual X server: the installer reads its answer from the exit code,
// so each way of answering is made with the keyboard or the window's close request and the code read.
// gtest first: Xlib's macros (None, Bool) would break its headers.
#include <gtest/gtest.h>

#include "installer/testsupport/x11box.h"
#include "installer/testsupport/x11manager.h"
#include "testsupport/scopedenv.h"
#include "testsupport/tempdir.h"
#include "testsupport/waituntil.h"
#include "showbox.h"

#include <X11/Xutil.h>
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
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kDeadline = testsupport::GenerousWait;


// The numbers MsgBox has the asker's descriptor under: open in it, not closed on an exec. MsgBox
// holds nothing but the standard three before it makes the pipe its box answers through (3 and
// 4): one is right after that pipe's end in the box, one far from it.
constexpr int kRightAfterTheAnswer = 5;
constexpr int kInherited[] = {kRightAfterTheAnswer, 20};

// Starts MsgBox with a box of `buttons` buttons titled `title`, `inherited` (when not -1) open in
// it under the numbers of kInherited and nothing else but the standard three, its error output
// into `errors` when one is named, the button Return takes at first as its last argument when one is
// given; its pid.
pid_t StartBox(int buttons, const std::string &title, int inherited = -1, const std::filesystem::path &errors = {},
               const char *returnTakes = nullptr)
{
    std::vector<std::string> arguments{KESTRUNE_MSGBOX, std::to_string(buttons), title, "(60,12,268,18)", "Go on?",
                                       "(8,70,376,64)", "Yes", "(140,170,110,17)", buttons == 2 ? "No" : "",
                                       "(0,0,0,0)"};
    if (returnTakes != nullptr)
        arguments.push_back(returnTakes);
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    if (inherited != -1) {
        for (const int number : kInherited)
            ::posix_spawn_file_actions_adddup2(&actions, inherited, number);
    }
    // What else this process holds without close-on-exec stays out of the program.
    for (int number = STDERR_FILENO + 1; number <= kInherited[1]; ++number) {
        if (std::find(std::begin(kInherited), std::end(kInherited), number) == std::end(kInherited) ||
            inherited == -1)
            ::posix_spawn_file_actions_addclose(&actions, number);
    }
    ::posix_spawn_file_actions_addclosefrom_np(&actions, kInherited[1] + 1);
    if (!errors.empty())
        ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t child = 0;
    EXPECT_EQ(::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ), 0);
    ::posix_spawn_file_actions_destroy(&actions);
    return child;
}

// What the descriptors of the process that draws `program`'s box (its child) stand for, by number.
std::map<int, std::string> BoxDescriptors(pid_t program)
{
    const std::string where = "/proc/" + std::to_string(program);
    std::ifstream children(where + "/task/" + std::to_string(program) + "/children");
    pid_t box = 0;
    if (!(children >> box))
        return {};
    std::map<int, std::string> held;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/" + std::to_string(box) + "/fd", error))
        held[std::stoi(entry.path().filename().string())] = std::filesystem::read_symlink(entry.path(), error).string();
    return held;
}

// How many of the root's windows are titled `title`, shown or not.
int NamedWindows(Display *display, const std::string &title)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    int named = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0)
        return -1;
    for (unsigned i = 0; i < count; ++i) {
        XTextProperty name{};
        if (XGetWMName(display, children[i], &name) != 0 && name.value != nullptr) {
            named += title == reinterpret_cast<const char *>(name.value);
            XFree(name.value);
        }
    }
    if (children != nullptr)
        XFree(children);
    return named;
}

// The program's exit code once it has ended (-1: it did not end, and is ended now).
int ExitCode(pid_t child)
{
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

std::string PipeOf(int descriptor)
{
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(descriptor), error).string();
}

// Runs MsgBox with a box of `buttons` buttons, answers it with the keys (none: the window's close
// request) and returns its exit code (-1: it did not end).
int AnswerBox(int buttons, const std::vector<KeySym> &keys, const char *returnTakes = nullptr)
{
    static int boxes = 0;
    const std::string title = "Kestrune box " + std::to_string(++boxes);
    // A pipe's write end the asker holds: a reader waiting for its end must not wait for the box.
    int asker[2] = {-1, -1};
    EXPECT_EQ(::pipe2(asker, O_CLOEXEC), 0);
    const pid_t child = StartBox(buttons, title, asker[1], {}, returnTakes);
    const installer::test::DisplayHandle display = installer::test::OpenDisplay();
    EXPECT_NE(display, nullptr) << "no X display";
    const Window window = display ? installer::test::WaitForWindow(display.get(), title) : 0;
    EXPECT_NE(window, 0u) << "the box did not show";
    if (window) {
        const std::map<int, std::string> held = BoxDescriptors(child);
        EXPECT_FALSE(held.empty()) << "no box process found";
        const std::string askers = PipeOf(asker[1]);
        for (const auto &[number, what] : held) {
            EXPECT_NE(what, askers) << "the box holds the asker's pipe as " << number;
            // The box's own pipe: the asker's descriptor right after it was there to be closed.
            if (number > STDERR_FILENO && what.starts_with("pipe:") && what != askers) {
                EXPECT_EQ(number + 1, kRightAfterTheAnswer) << "the box answers through " << number;
            }
        }
    }
    ::close(asker[0]);
    ::close(asker[1]);
    if (window) {
        if (keys.empty())
            installer::test::SendClose(display.get(), window);
        for (const KeySym key : keys)
            installer::test::SendKey(display.get(), window, key);
    }
    return ExitCode(child);
}

// 1 for the first button, 0 for the second or a box closed unanswered. A question is on its first
// button at first, so Return alone answers yes (at a disk prompt: look for the disk again, where
// no takes back the disks before); Tab and the arrow keys move between the buttons. A box with one
// button was acknowledged however it was closed. A question asked with "2" last (the restart's,
// whose yes would end every program the user has open) is on no at first. The box's process holds
// none of the asker's descriptors.
TEST(MsgBox, ExitCodeIsTheAnswer)
{
    const struct {
        const char *what;
        int buttons;
        std::vector<KeySym> keys;
        int code;
        const char *returnTakes = nullptr;
    } cases[] = {
        {"Return alone takes yes", 2, {XK_Return}, 1},
        {"Tab to no", 2, {XK_Tab, XK_Return}, 0},
        {"Tab to no and back", 2, {XK_Tab, XK_Tab, XK_Return}, 1},
        {"Left to no", 2, {XK_Left, XK_KP_Enter}, 0},
        {"Escape", 2, {XK_Escape}, 0},
        {"Escape on yes", 2, {XK_Tab, XK_Tab, XK_Escape}, 0},
        {"closed", 2, {}, 0},
        {"OK", 1, {XK_Return}, 1},
        {"OK by Escape", 1, {XK_Escape}, 1},
        {"OK closed", 1, {}, 1},
        {"on no: Return alone takes no", 2, {XK_Return}, 0, "2"},
        {"on no: Tab to yes", 2, {XK_Tab, XK_Return}, 1, "2"},
        {"on yes, said", 2, {XK_Return}, 1, "1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(AnswerBox(c.buttons, c.keys, c.returnTakes), c.code);
    }
}

// Who asks a box answered late: the box program, or the asker itself (a child of the test, whose
// exit code is the answer as the program's is). Each is given `limit` for the box to show.
struct LateAsker {
    const char *what;
    std::function<pid_t(const std::string &title, std::chrono::milliseconds limit)> start;
};

void PrintTo(const LateAsker &c, std::ostream *out) { *out << c.what; }

class AnAnswerAfterTheShowLimit : public ::testing::TestWithParam<LateAsker> {};

// Once the display has shown it, the box waits for its answer as long as the user takes: Return
// given after the show limit has passed (three times the limit after the start) is the answer, not
// a box given up. A busy machine may show the box too late for the case, and the box is then given
// up as it should be: the case is made again with a longer limit. It is made where the box showed
// within half of its limit.
TEST_P(AnAnswerAfterTheShowLimit, Counts)
{
    using std::chrono::milliseconds;
    const installer::test::DisplayHandle display = installer::test::OpenDisplay();
    ASSERT_NE(display, nullptr) << "no X display";
    std::optional<int> answer;
    std::string attempts;
    for (const milliseconds limit : {milliseconds(500), milliseconds(2000), milliseconds(8000)}) {
        const std::string title = "Kestrune box answered late, limit " + std::to_string(limit.count());
        const auto start = Clock::now();
        const pid_t child = GetParam().start(title, limit);
        ASSERT_GT(child, 0);
        int status = 0;
        bool ended = false;
        const auto over = [&] { return ended || (ended = ::waitpid(child, &status, WNOHANG) == child); };
        const Window window = installer::test::WaitForWindow(display.get(), title, over);
        const bool inTime = window != 0 && Clock::now() - start < limit / 2;
        // The case is an answer after the limit: the clock is what it waits for.
        while (inTime && !over() && Clock::now() < start + 3 * limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (inTime && !over()) {
            installer::test::SendKey(display.get(), window, XK_Return);
            answer = ExitCode(child);
            break;
        }
        attempts += " " + std::to_string(limit.count()) + " ms: " +
                    (!inTime ? "not shown within half of it" : "shown, then given up");
        if (!over()) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
        }
    }
    ASSERT_TRUE(answer.has_value()) << "the box went before its answer at each limit:" << attempts;
    EXPECT_EQ(*answer, msgbox::kFirstButton) << "an answer after the show limit does not count";
}

pid_t StartedBox(const std::string &title, std::chrono::milliseconds limit)
{
    const testsupport::ScopedEnv limitEnv(msgbox::kShowLimitVariable, std::to_string(limit.count()));
    return StartBox(2, title);
}

pid_t BoxOfItsAsker(const std::string &title, std::chrono::milliseconds limit)
{
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    msgbox::BoxContent box;
    box.title = title;
    box.message = "Go on?";
    box.buttons = {"Yes", "No"};
    box.escape = 1;
    box.showLimit = limit;
    const msgbox::Answer answer = msgbox::AskInProcess(box);
    if (!answer.button)
        ::_exit(answer.unshown ? msgbox::kUnshown : msgbox::kUsage);
    ::_exit(*answer.button == 0 ? msgbox::kFirstButton : msgbox::kSecondButton);
}

INSTANTIATE_TEST_SUITE_P(Boxes, AnAnswerAfterTheShowLimit,
                         ::testing::Values(LateAsker{"TheBoxProgram", StartedBox}, LateAsker{"ItsAsker", BoxOfItsAsker}),
                         [](const ::testing::TestParamInfo<LateAsker> &info) { return info.param.what; });

// A box the user minimises and restores (its window unmapped and mapped again, as a window
// manager does) is the same box: Return then is its answer.
TEST(MsgBox, AnAnswerAfterTheBoxWasHiddenAndShownAgainCounts)
{
    const installer::test::DisplayHandle display = installer::test::OpenDisplay();
    ASSERT_NE(display, nullptr) << "no X display";
    const std::string title = "Kestrune box minimised and restored";
    const pid_t child = StartBox(2, title);
    Window window = installer::test::WaitForWindow(display.get(), title);
    for (int again = 0; window != 0 && again < 2; ++again) {
        XUnmapWindow(display.get(), window);
        XFlush(display.get());
        EXPECT_TRUE(installer::test::WaitUntilGone(display.get(), window)) << "the box was not hidden";
        XMapWindow(display.get(), window);
        XFlush(display.get());
        window = installer::test::WaitForWindow(display.get(), title);
    }
    EXPECT_NE(window, 0u) << "the box did not show again";
    if (window != 0)
        installer::test::SendKey(display.get(), window, XK_Return);
    EXPECT_EQ(ExitCode(child), window != 0 ? 1 : -1) << "the answer after the box showed again does not count";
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

// On a display that never shows a window (its window manager takes the map requests and never
// maps), a box is given up once its limit passed: its text goes to the error output, the exit
// code says it was not shown, and nothing of it is left on the display. Its asker goes on.
TEST(MsgBox, ABoxTheDisplayNeverShowsIsGivenUp)
{
    const installer::test::DisplayHandle display = installer::test::OpenDisplay();
    ASSERT_NE(display, nullptr) << "no X display";
    const installer::test::SlowWindowManager manager(std::nullopt);
    ASSERT_TRUE(manager.Managing());
    const testsupport::TempDir folder{"msgbox-unshown"};
    const std::filesystem::path errors = std::filesystem::path(folder.Path()) / "errors.txt";
    const testsupport::ScopedEnv limit("KESTRUNE_BOX_SHOW_LIMIT_MS", "500");
    const std::string title = "Kestrune box never shown";
    const pid_t child = StartBox(2, title, -1, errors);
    int status = 0;
    bool ended = false;
    for (const auto end = Clock::now() + kDeadline; !ended && Clock::now() < end;
         std::this_thread::sleep_for(std::chrono::milliseconds(20)))
        ended = ::waitpid(child, &status, WNOHANG) == child;
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    ASSERT_TRUE(ended) << "the asker waits for a box nobody sees";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
    EXPECT_EQ(testsupport::TempDir::ReadFile(errors),
              "MsgBox: no box was shown (the display did not show the box within 500 milliseconds): " + title +
                  ": Go on?\n");
    // Its window went with its connection.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return NamedWindows(display.get(), title) == 0; }));
}

} // namespace
