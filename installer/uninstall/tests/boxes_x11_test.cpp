// The real `uninstall` on a virtual X display of 1024 by 768 pixels, its boxes answered as a user
// answers them: the question about a game folder that is not there takes nothing on no and only
// the shortcuts, menu entries and settings on yes; a box with long paths fits the screen; a box
// that the display never shows is given up, and takes nothing.
// gtest first: Xlib's macros (None, Bool) would break its headers.
#include <gtest/gtest.h>

#include "installer/testsupport/machine.h"
#include "installer/testsupport/x11box.h"
#include "installer/testsupport/x11manager.h"
#include "setup/installkeys.h"
#include "setup/record.h"

#include <X11/keysym.h>

#include <gmock/gmock.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

namespace installer {
namespace {

namespace fs = std::filesystem;
using namespace test;

constexpr int kScreenWidth = 1024;
constexpr auto kDeadline = std::chrono::seconds(20);

class UninstallBoxes : public Machine {
protected:
    void SetUp() override
    {
        Machine::SetUp();
        const char *name = std::getenv("DISPLAY");
        ASSERT_NE(name, nullptr) << "no X display";
        environment.push_back(std::string("DISPLAY=") + name);
        environment.push_back("SDL_VIDEODRIVER=x11");
    }

    // The real uninstall started on the display, each box it shows answered with the next keys;
    // its exit code (-1: it did not end, -2: a signal ended it), and the widths of its boxes.
    struct Answered {
        int exitCode = -1;
        std::vector<int> widths;
    };
    Answered Run(const fs::path &program, const std::vector<std::string> &arguments,
                 const std::vector<std::vector<KeySym>> &answers, const std::string &title = "Tesselund")
    {
        // In a process group of its own: the boxes' processes (SDL draws each in a child) end with it.
        const pid_t child = ::fork();
        if (child == 0) {
            ::setpgid(0, 0);
            ExecProgram(program, arguments);
        }
        ::setpgid(child, child);
        Answered answered;
        const DisplayHandle display = OpenDisplay();
        Window box = 0;
        for (const std::vector<KeySym> &keys : answers) {
            // The box before is gone.
            box = display ? WaitForWindow(display.get(), title) : 0;
            if (box == 0)
                break;
            XWindowAttributes attributes{};
            XGetWindowAttributes(display.get(), box, &attributes);
            answered.widths.push_back(attributes.width);
            for (const KeySym key : keys)
                SendKey(display.get(), box, key);
            if (!WaitUntilGone(display.get(), box))
                break;
        }
        // A box left unanswered would wait for ever: the program is the test's to end then.
        // Its end seen without reaping it, so that its group is still its own when it is ended.
        siginfo_t ended{};
        for (const auto end = std::chrono::steady_clock::now() + kDeadline;
             std::chrono::steady_clock::now() < end && ended.si_pid != child;
             std::this_thread::sleep_for(std::chrono::milliseconds(20)))
            (void)::waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOHANG | WNOWAIT);
        ::kill(-child, SIGKILL);
        int status = 0;
        if (::waitpid(child, &status, 0) == child && ended.si_pid == child)
            answered.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -2;
        return answered;
    }

    // The game installed, then its folder moved where `uninstall` does not look: the folder it
    // went into, what that holds, and the home as it then is.
    struct MovedAway {
        fs::path data;
        std::map<std::string, std::string> moved, untouched;
    };
    MovedAway InstallAndMoveAway()
    {
        EXPECT_TRUE(InstallElsewhere(install).complete);
        MovedAway away{fs::path(root.Path()) / "data", {}, {}};
        fs::create_directories(away.data);
        fs::rename(install.parent_path(), away.data / "Games");
        away.moved = SnapshotOf(away.data);
        away.untouched = Snapshot();
        return away;
    }
};

struct FolderGoneCase {
    const char *what;
    bool yes;
};

class FolderGoneBox : public UninstallBoxes, public ::testing::WithParamInterface<FolderGoneCase> {};

TEST_P(FolderGoneBox, TakesOnlyWhatTheAnswerSays)
{
    const FolderGoneCase &c = GetParam();
    const auto [data, moved, untouched] = InstallAndMoveAway();
    ASSERT_FALSE(HasFailure());

    // The question, answered with Return alone (its default, no: yes takes the game's shortcuts
    // and settings) or on yes, a Tab away; on yes, the closing box after it.
    const Answered answered =
        Run(disk / "uninstall", {install.string()},
            c.yes ? std::vector<std::vector<KeySym>>{{XK_Tab, XK_Return}, {XK_Return}} : std::vector<std::vector<KeySym>>{{XK_Return}});
    ASSERT_EQ(answered.widths.size(), c.yes ? 2u : 1u) << TakeStderr();
    const std::string said = TakeStderr();
    EXPECT_THAT(said, ::testing::HasSubstr("Remove the game's menu entries, shortcuts and settings anyway?"));
    EXPECT_THAT(said, ::testing::Not(::testing::HasSubstr("removed from your computer")));
    EXPECT_EQ(SnapshotOf(data), moved) << "the game's files are not touched";
    if (c.yes) {
        EXPECT_EQ(answered.exitCode, 0);
        EXPECT_THAT(said, ::testing::HasSubstr("No files of Tesselund were found to remove"));
        EXPECT_TRUE(ShortcutFiles().empty());
        EXPECT_TRUE(fs::exists(RecordFile(registryFolder, install.string()))) << "kept for the game's files";
        CheckTheSettingsAreGone();
    } else {
        EXPECT_EQ(answered.exitCode, 1);
        EXPECT_EQ(Snapshot(), untouched);
    }
}

INSTANTIATE_TEST_SUITE_P(Machine, FolderGoneBox,
                         ::testing::Values(FolderGoneCase{"Return alone answers no", false}, FolderGoneCase{"answered yes", true}),
                         [](const ::testing::TestParamInfo<FolderGoneCase> &info) { return TestName(info.param.what); });

// The game installed from the sample disk in each of its languages, then moved away: the question
// is the game's language's, its title too, and Return alone still answers no; on yes the closing box
// speaks it as well.
struct LanguageBoxCase {
    const char *media;
    bool yes;
};

void PrintTo(const LanguageBoxCase &c, std::ostream *out)
{
    *out << c.media << (c.yes ? ", answered yes" : ", Return");
}

class LanguageBox : public UninstallBoxes, public ::testing::WithParamInterface<LanguageBoxCase> {};

TEST_P(LanguageBox, SpeaksTheGamesLanguage)
{
    const LanguageBoxCase &c = GetParam();
    UseSampleDisk(KESTRUNE_SAMPLE_DISK, c.media);
    const auto [data, moved, untouched] = InstallAndMoveAway();
    ASSERT_FALSE(HasFailure());
    StringTable language;
    ASSERT_TRUE(language.Load((disk / c.media / "strings.txt").string()));

    using Keys = std::vector<std::vector<KeySym>>;
    const Keys keys = c.yes ? Keys{{XK_Tab, XK_Return}, {XK_Return}} : Keys{{XK_Return}};
    const Answered answered = Run(disk / "uninstall", {install.string()}, keys, language.Get("STR_APP_TITLE"));
    ASSERT_EQ(answered.widths.size(), c.yes ? 2u : 1u)
        << "the boxes are titled in the game's language: " << TakeStderr();
    const std::string said = TakeStderr();
    EXPECT_THAT(said, ::testing::HasSubstr(language.Get("MSG_UNINSTALL_ANYWAY")));
    EXPECT_EQ(SnapshotOf(data), moved);
    if (c.yes) {
        EXPECT_EQ(answered.exitCode, 0);
        EXPECT_THAT(said, ::testing::HasSubstr(language.Get("MSG_UNINSTALL_NO_FILES")));
    } else {
        EXPECT_EQ(answered.exitCode, 1);
        EXPECT_EQ(Snapshot(), untouched);
    }
}

INSTANTIATE_TEST_SUITE_P(Machine, LanguageBox,
                         ::testing::Values(LanguageBoxCase{"MediaEngl", false}, LanguageBoxCase{"MediaFran", false},
                                           LanguageBoxCase{"MediaGerm", false}, LanguageBoxCase{"MediaItal", false},
                                           LanguageBoxCase{"MediaSpan", false}, LanguageBoxCase{"MediaFran", true}),
                         [](const ::testing::TestParamInfo<LanguageBoxCase> &info) {
                             return std::string(info.param.media) +
                                    (info.param.yes ? "_answered_yes" : "_Return_answers_no");
                         });

// The box that names a link in the way and the folder it leads to, both long paths: it fits the
// screen, the paths broken over lines.
TEST_F(UninstallBoxes, TheLinkBoxWithLongPathsFitsTheScreen)
{
    ASSERT_TRUE(InstallElsewhere(install).complete);
    const fs::path disk2 = fs::path(root.Path()) / "a second disk with a long name" / std::string(80, 'd') / "Games";
    fs::create_directories(disk2.parent_path());
    fs::rename(install.parent_path(), disk2);
    fs::create_directory_symlink(disk2, install.parent_path());

    const Answered answered = Run(disk / "uninstall", {install.string()}, {{XK_Return}});
    ASSERT_EQ(answered.widths.size(), 1u) << TakeStderr();
    EXPECT_EQ(answered.exitCode, 1);
    EXPECT_THAT(TakeStderr(), ::testing::HasSubstr("a link stands where a folder of the game was"));
    EXPECT_LE(answered.widths[0], kScreenWidth);
}

// On a display whose window manager never maps a window, the question about the missing folder is
// given up after the box's limit, its text said on the error output: no, nothing is taken, and the
// program ends.
TEST_F(UninstallBoxes, ABoxTheDisplayNeverShowsIsGivenUpAndTakesNothing)
{
    const auto [data, moved, untouched] = InstallAndMoveAway();
    ASSERT_FALSE(HasFailure());
    const SlowWindowManager manager(std::nullopt);
    ASSERT_TRUE(manager.Managing()) << "another window manager";
    environment.push_back("KESTRUNE_BOX_SHOW_LIMIT_MS=300");

    const Answered answered = Run(disk / "uninstall", {install.string()}, {});
    EXPECT_EQ(answered.exitCode, 1) << "the program ends, its question answered no";
    EXPECT_THAT(TakeStderr(), ::testing::HasSubstr("Remove the game's menu entries, shortcuts and settings anyway?"));
    EXPECT_EQ(SnapshotOf(data), moved);
    EXPECT_EQ(Snapshot(), untouched);
}

} // namespace
} // namespace installer
