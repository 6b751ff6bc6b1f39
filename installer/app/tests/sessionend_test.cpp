// The installer's copy ended by its session, as a user's session ends it: the real program started
// from a copy of the sample disk on a virtual X server of the test's own (Xvfb), clicked as a user
// clicks (xdotool), then the X server ended under it, or a signal sent to it. The copy ends at once,
// with 1 after its display and 0 after a signal, its private folder gone and the lock free; an
// installation under way stays as a kill leaves it: its files and the unfinished run of its record,
// for the next start to take back. The boxes it had open go with it, a kill's end included.

// gtest first: Xlib's macros (None, Status) would break it.
#include <gtest/gtest.h>

#include "installer/image.h"
#include "installer/testsupport/userwithdisk.h"
#include "setup/record.h"
#include "setup/startup.h"
#include "testsupport/scopedenv.h"
#include "testsupport/tempdir.h"
#include "virtualdisplay.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <poll.h>
#include <sys/stat.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

namespace installer {
namespace {

namespace fs = std::filesystem;
using namespace test;
using testsupport::StartProgram;
using testsupport::WaitForExit;

// Once the screen shows the copy's first frame (the band around the stage): the copy takes the
// user's clicks from then on.
bool WaitForFirstFrame(Display *display)
{
    for (const auto end = Clock::now() + kLimit; Clock::now() < end;) {
        XImage *image = XGetImage(display, DefaultRootWindow(display), 2, 2, 1, 1, AllPlanes, ZPixmap);
        if (image != nullptr) {
            XColor colour{};
            colour.pixel = XGetPixel(image, 0, 0);
            XDestroyImage(image);
            XQueryColor(display, DefaultColormap(display, DefaultScreen(display)), &colour);
            if (colour.red >> 8 == 56 && colour.green >> 8 == 7 && colour.blue >> 8 == 7)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

struct Rgb {
    int red = 0, green = 0, blue = 0;
    int Distance(const Rgb &other) const
    {
        return std::max({std::abs(red - other.red), std::abs(green - other.green), std::abs(blue - other.blue)});
    }
    bool Near(const Rgb &other) const { return Distance(other) <= 2; }
};

// A screen's background picture, as the stage shows it.
class Picture {
public:
    explicit Picture(const fs::path &file) { m_loaded = m_image.LoadTga(file.string()); }
    bool Loaded() const { return m_loaded; }
    Rgb At(int x, int y) const
    {
        const uint8_t *bgr = m_image.PixelAddress(x, m_image.Height() - 1 - y);
        return bgr != nullptr ? Rgb{bgr[2], bgr[1], bgr[0]} : Rgb{};
    }

private:
    Image m_image;
    bool m_loaded = false;
};

struct StagePixel {
    int x = 0, y = 0;
    Rgb colour;
};

// The pixel of the header (the screen's title, where nothing moves) in which `screen` differs most
// from every other screen; seen there, that screen is up.
StagePixel MarkOf(const Picture &screen, const std::vector<Picture> &others)
{
    StagePixel mark;
    int best = -1;
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 550; ++x) {
            int least = 256;
            for (const Picture &other : others)
                least = std::min(least, screen.At(x, y).Distance(other.At(x, y)));
            if (least > best) {
                best = least;
                mark = {x, y, screen.At(x, y)};
            }
        }
    }
    return mark;
}

Rgb ScreenPixel(Display *display, int x, int y)
{
    XImage *image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr)
        return {};
    XColor colour{};
    colour.pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    XQueryColor(display, DefaultColormap(display, DefaultScreen(display)), &colour);
    return {colour.red >> 8, colour.green >> 8, colour.blue >> 8};
}

// Once the stage's pixel (x, y) is as `wanted`.
bool WaitForStagePixel(Display *display, int x, int y, const Rgb &wanted)
{
    const Screen *screen = DefaultScreenOfDisplay(display);
    const int left = (WidthOfScreen(screen) - 550) / 2;
    const int top = (HeightOfScreen(screen) - 440) / 2;
    for (const auto end = Clock::now() + kLimit; Clock::now() < end;) {
        if (ScreenPixel(display, left + x, top + y).Near(wanted))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void ClickStage(Display *display, int stageX, int stageY)
{
    const Screen *screen = DefaultScreenOfDisplay(display);
    const int x = (WidthOfScreen(screen) - 550) / 2 + stageX;
    const int y = (HeightOfScreen(screen) - 440) / 2 + stageY;
    const std::string click = "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1";
    ASSERT_EQ(std::system(click.c_str()), 0);
}

// The processes the test has as children now (the copy's boxes come to it once the copy ends).
std::vector<pid_t> Children(const fs::path &process = "/proc/self")
{
    std::vector<pid_t> pids;
    std::error_code error;
    for (const auto &task : fs::directory_iterator(process / "task", error)) {
        std::ifstream in(task.path() / "children");
        for (pid_t pid = 0; in >> pid;)
            pids.push_back(pid);
    }
    return pids;
}

// A process held by its pidfd, so that its end is waited for on the process itself, whoever reaps it.
class HeldProcess {
public:
    explicit HeldProcess(pid_t pid) : m_pid(pid), m_handle(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))) {}
    ~HeldProcess()
    {
        if (m_handle >= 0)
            ::close(m_handle);
    }
    HeldProcess(HeldProcess &&other) noexcept : m_pid(other.m_pid), m_handle(std::exchange(other.m_handle, -1)) {}
    HeldProcess(const HeldProcess &) = delete;
    HeldProcess &operator=(const HeldProcess &) = delete;

    pid_t Pid() const { return m_pid; }
    bool EndsWithin(std::chrono::milliseconds limit) const
    {
        if (m_handle < 0)
            return true; // gone before it was held
        for (const auto end = Clock::now() + limit;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            pollfd ended{m_handle, POLLIN, 0};
            const int ready = ::poll(&ended, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
            if (ready < 0 && errno == EINTR)
                continue;
            return ready > 0;
        }
    }

private:
    pid_t m_pid;
    int m_handle;
};

// The copy's message-box processes: its descendants named as the box program (which draws its box
// in a process of its own, forked from it), and those it forked itself for its own boxes.
std::vector<HeldProcess> BoxesOf(pid_t copy)
{
    std::vector<HeldProcess> boxes;
    std::vector<pid_t> pending = Children("/proc/" + std::to_string(copy));
    while (!pending.empty()) {
        const pid_t pid = pending.back();
        pending.pop_back();
        const fs::path process = "/proc/" + std::to_string(pid);
        std::ifstream comm(process / "comm");
        std::string name;
        std::getline(comm, name);
        if (name == "MsgBox" || name == "installer")
            boxes.emplace_back(pid);
        for (const pid_t child : Children(process))
            pending.push_back(child);
    }
    return boxes;
}

// Where the copy is when its session ends: at its own error box, a named pipe stands where the
// installation puts a file.
enum class Where { LanguageScreen, DiskPrompt, MapEditorQuestion, NameTakenBox };
struct Case {
    const char *name;
    Where where;
    int signal; // 0: the display ends
    int status;
    bool toTheBox = false; // the signal goes to the box's process; the copy goes on, then is ended
};

void PrintTo(const Case &c, std::ostream *out)
{
    *out << c.name;
}

const Case kCases[] = {
    {"DisplayOnTheLanguageScreen", Where::LanguageScreen, 0, 1},
    {"TerminateOnTheLanguageScreen", Where::LanguageScreen, SIGTERM, 0},
    {"InterruptOnTheLanguageScreen", Where::LanguageScreen, SIGINT, 0},
    {"HangUpOnTheLanguageScreen", Where::LanguageScreen, SIGHUP, 0},
    {"DisplayWhileTheWorkerAsksForTheNextDisk", Where::DiskPrompt, 0, 1},
    {"TerminateWhileTheWorkerAsksForTheNextDisk", Where::DiskPrompt, SIGTERM, 0},
    {"DisplayWhileTheQuestionIsOpen", Where::MapEditorQuestion, 0, 1},
    {"TerminateWhileTheQuestionIsOpen", Where::MapEditorQuestion, SIGTERM, 0},
    {"InterruptWhileTheQuestionIsOpen", Where::MapEditorQuestion, SIGINT, 0},
    {"HangUpWhileTheQuestionIsOpen", Where::MapEditorQuestion, SIGHUP, 0},
    {"KillWhileTheQuestionIsOpen", Where::MapEditorQuestion, SIGKILL, 128 + SIGKILL},
    {"DisplayWhileItsOwnBoxIsOpen", Where::NameTakenBox, 0, 1},
    {"TerminateWhileItsOwnBoxIsOpen", Where::NameTakenBox, SIGTERM, 0},
    {"HangUpWhileItsOwnBoxIsOpen", Where::NameTakenBox, SIGHUP, 0},
    {"KillWhileItsOwnBoxIsOpen", Where::NameTakenBox, SIGKILL, 128 + SIGKILL},
    {"TerminateItsOwnBox", Where::NameTakenBox, SIGTERM, 0, true},
};

class SessionEnd : public ::testing::TestWithParam<Case> {
protected:
    // The copy is the first start's child, which ends at once: the copy comes to the test.
    void SetUp() override { ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }
    void TearDown() override { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
};

TEST_P(SessionEnd, TheCopyEndsAtOnceItsFolderAndBoxesGone)
{
    if (std::system("command -v Xvfb > /dev/null && command -v xdotool > /dev/null") != 0)
        GTEST_SKIP() << "Xvfb and xdotool are needed";
    const Case &c = GetParam();
    const test::UserWithDisk user("session-end", KESTRUNE_SAMPLE_DISK);
    const fs::path &base = user.base;
    const fs::path &disk = user.disk;
    if (c.where == Where::DiskPrompt)
        fs::remove_all(disk / "Disk2"); // the second disk is not in the drive
    if (c.where == Where::NameTakenBox) {
        fs::create_directories(base / "home/Games/Tesselund/Data");
        ASSERT_EQ(::mkfifo((base / "home/Games/Tesselund/Data/kingdom.dat").c_str(), 0600), 0);
    }
    VirtualDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "the virtual X server did not start";
    const ProgramsOn on(display);
    // SDL drops a click that comes within 10 ms of the window's focus: a copy busy with its start
    // reads both at once, and the test's first click would be lost.
    testsupport::ScopedEnv clickEnv("SDL_MOUSE_FOCUS_CLICKTHROUGH", "1");

    const fs::path errors = base / "errors.txt";
    ASSERT_EQ(WaitForExit(StartProgram({(disk / "installer").string()}, errors), kLimit), 0);
    pid_t copy = 0;
    std::vector<HeldProcess> boxes;
    {
        const Connection connection(XOpenDisplay(display.Name().c_str()), XCloseDisplay);
        ASSERT_TRUE(connection);
        copy = WaitForWindowProcess(connection.get(), "Tesselund Installation");
        ASSERT_GT(copy, 0) << "no window of the copy: " << testsupport::TempDir::ReadFile(errors);
        if (c.where != Where::LanguageScreen) {
            ASSERT_TRUE(WaitForFirstFrame(connection.get()));
            // English, install, accept the licence, install: the worker extracts the first disk's
            // packages, then asks for the second disk, or goes on to the quality screen.
            for (const auto &[x, y] : {std::pair{20, 318}, {60, 318}, {200, 345}, {140, 348}})
                ClickStage(connection.get(), x, y);
            if (c.where == Where::MapEditorQuestion) {
                // The quality screen, once the worker has shown it; then low quality, and
                // continue: the finishing asks whether to install the map editor.
                const fs::path media = disk / "MediaEngl";
                const Picture quality(media / "back_quality.tga");
                std::vector<Picture> before;
                for (const fs::path &other : {media / "back_install.tga", media / "back_license.tga",
                                              media / "back_options.tga", media / "back_progress.tga",
                                              disk / "MainMedia/back_language.tga"}) {
                    before.emplace_back(other);
                    ASSERT_TRUE(before.back().Loaded()) << other;
                }
                ASSERT_TRUE(quality.Loaded());
                const StagePixel mark = MarkOf(quality, before);
                ASSERT_TRUE(WaitForStagePixel(connection.get(), mark.x, mark.y, mark.colour)) << "no quality screen";
                // Continue once the box shows its tick: the copy has taken the choice.
                ClickStage(connection.get(), 155, 275);
                const Picture tick(media / "text_icon_on.tga");
                ASSERT_TRUE(tick.Loaded());
                ASSERT_TRUE(WaitForStagePixel(connection.get(), 160, 280, tick.At(10, 10))) << "low quality not ticked";
                ClickStage(connection.get(), 220, 345);
            }
            const Window box = WaitForWindow(connection.get(), "Tesselund Setup", true);
            ASSERT_NE(box, 0u) << "no box";
            XWindowAttributes attributes{};
            ASSERT_NE(XGetWindowAttributes(connection.get(), box, &attributes), 0);
            EXPECT_LE(attributes.width, WidthOfScreen(DefaultScreenOfDisplay(connection.get()))) << "the box fits the screen";
            boxes = BoxesOf(copy);
            ASSERT_FALSE(boxes.empty()) << "the box has no process of the copy's";
        }
    }

    if (c.toTheBox) {
        // The box ends alone, unanswered; the copy goes on, and ends with its session after all.
        for (const HeldProcess &box : boxes) {
            ASSERT_EQ(::kill(box.Pid(), c.signal), 0);
            EXPECT_TRUE(box.EndsWithin(kLimit)) << "the box " << box.Pid() << " stays open";
        }
        EXPECT_EQ(::kill(copy, 0), 0) << "the copy ended with its box";
        ASSERT_EQ(::kill(copy, SIGTERM), 0);
    } else if (c.signal == 0) {
        display.End();
    } else {
        ASSERT_EQ(::kill(copy, c.signal), 0);
    }
    const std::optional<int> status = WaitForExit(copy, kLimit);
    if (!status)
        ::kill(copy, SIGKILL);
    EXPECT_EQ(status, c.status) << testsupport::TempDir::ReadFile(errors);
    // A kill leaves the private folder to the next start.
    if (c.signal != SIGKILL) {
        EXPECT_TRUE(fs::is_empty(base / "tmp")) << "the copy's private folder stays";
    }
    InstanceLock lock(StartupPaths::FromEnvironment().lockFile);
    EXPECT_TRUE(lock.TryAcquire());
    lock.Release();
    for (const HeldProcess &box : boxes)
        EXPECT_TRUE(box.EndsWithin(kLimit)) << "the box " << box.Pid() << " stays open after the copy";

    if (c.where == Where::DiskPrompt) {
        const fs::path game = base / "home/Games/Tesselund";
        const std::optional<Record> record = ReadRecord(RecordFile(base / "registry", game.string()));
        ASSERT_TRUE(record.has_value());
        EXPECT_TRUE(record->HasUnfinished());
        size_t kept = 0;
        std::string missing;
        for (const RecordEntry &entry : record->Unfinished()) {
            const bool there = fs::exists(fs::path(entry.path).is_absolute() ? fs::path(entry.path) : game / entry.path);
            kept += there;
            if (!there)
                missing += entry.path + " ";
        }
        EXPECT_EQ(kept, record->Unfinished().size()) << missing << testsupport::TempDir::ReadFile(errors);
        EXPECT_GT(kept, 0u);
    }

    // Whatever came to the test is reaped, a box left open ended first.
    display.End();
    for (const pid_t child : Children()) {
        if (!WaitForExit(child, kLimit)) {
            ::kill(child, SIGKILL);
            (void)WaitForExit(child, kLimit);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Ends, SessionEnd, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace
} // namespace installer
