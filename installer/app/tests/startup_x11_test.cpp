// The installer started from the disk on a real X display (run under with-display) with its
// settings hives kept as links into a folder that cannot be written (a read-only store of the
// user's dotfiles): it cannot install without writing them, and says so in its box.

// gtest first: Xlib's macros (None, Status) would break it.
#include <gtest/gtest.h>

#include "installer/testsupport/userwithdisk.h"
#include "registry/registry.h"
#include "testsupport/privatemounts.h"
#include "testsupport/program.h"
#include "testsupport/scopedenv.h"
#include "testsupport/tempdir.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "installer/testsupport/x11box.h"
#include <X11/Xatom.h>
#include <X11/keysym.h>

namespace installer {
namespace {

namespace fs = std::filesystem;

// The command line of the process that says it made the window (_NET_WM_PID), an argument each.
std::vector<std::string> CommandLineOf(Display *display, Window window)
{
    // Reads one CARDINAL of _NET_WM_PID; pid stays 0 when the property is missing or does not hold
    // exactly one item.
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    long pid = 0;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL,
                           &type, &format, &count, &after, &data) == Success &&
        data != nullptr && count == 1)
        pid = *reinterpret_cast<long *>(data);
    // Freed whenever X returned data, even when the count was not the one expected.
    if (data != nullptr)
        XFree(data);
    // cmdline holds the arguments, each ended by a NUL byte.
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::string> arguments;
    // "a\0bc\0" gives "a" and "bc": the last NUL moves start to the end, so no empty argument
    // follows. A tail without a NUL makes find return npos; substr then takes the rest and start
    // jumps to the end.
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\0', start);
        arguments.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return arguments;
}

// The installer runs in a child process whose private mounts make the dotfiles folder read-only,
// while a thread on the display reads the box it shows and answers it.
TEST(DiskStart, SettingsThatCannotBeWrittenAreSaidInTheBoxAndNothingIsPrepared)
{
    const test::UserWithDisk user("readonly-settings", KESTRUNE_SAMPLE_DISK);
    const testsupport::ScopedEnv audio("SDL_AUDIODRIVER", "dummy");
    const testsupport::ScopedEnv video("SDL_VIDEODRIVER", "x11");
    const registry::Store store(registry::DefaultFolder());
    const fs::path dotfiles = user.base / "dotfiles";
    fs::create_directories(dotfiles);
    fs::create_directories(store.Folder());
    // Each hive's text goes into a file in dotfiles, and the store's hive file becomes a symlink
    // to that file.
    const std::map<registry::Hive, std::string> hives = {
        {registry::Hive::CurrentUser, "[Control Panel\\Colors]\n\"Window\"=\"255 255 255\"\n"},
        {registry::Hive::LocalMachine, "[SOFTWARE\\Brindlecote\\Kestrune]\n\"StartScreen\"=dword:0\n"}};
    for (const auto &[hive, text] : hives) {
        const fs::path link = store.HiveFile(hive);
        testsupport::TempDir::WriteFile(dotfiles / link.filename(), text);
        fs::create_symlink(dotfiles / link.filename(), link);
    }

    // The user reads the box, then answers it.
    std::promise<std::vector<std::string>> shown;
    // Sets the promise on every path, with an empty list when there is no display or no box, so
    // the later get() cannot block. Return answers the box, so the installer can exit.
    std::thread answerer([&] {
        const test::DisplayHandle display = test::OpenDisplay();
        const Window box = display ? test::WaitForWindow(display.get(), "Installation") : 0;
        shown.set_value(box != 0 ? CommandLineOf(display.get(), box) : std::vector<std::string>{});
        if (box != 0)
            test::SendKey(display.get(), box, XK_Return);
    });
    const std::string program = (user.disk / "installer").string();
    const std::string errorFile = (user.base / "errors.txt").string();
    const testsupport::Mounts mounts{.readOnly = {dotfiles}};
    const pid_t pid = ::fork();
    // In the child, stderr goes to errorFile so a failed assertion can quote the installer. The
    // read-only mounts are entered before exec, and 127 is the exit code when exec fails.
    if (pid == 0) {
        const int errors = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(errors, STDERR_FILENO);
        if (!testsupport::EnterPrivateMounts(mounts))
            ::_exit(testsupport::kNoPrivateMounts);
        char *argv[] = {const_cast<char *>(program.c_str()), nullptr};
        ::execv(argv[0], argv);
        ::_exit(127);
    }
    // When WaitForExit gives no status, the child is killed and reaped so it does not outlive the
    // test.
    std::optional<int> status = testsupport::WaitForExit(pid);
    if (!status) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    // Joined before the future is read, so the value is already set by then.
    answerer.join();
    // This exit code comes only from the child's failed EnterPrivateMounts.
    if (status == testsupport::kNoPrivateMounts)
        GTEST_SKIP() << "no folder can be mounted read-only here";
    const std::vector<std::string> box = shown.get_future().get();
    // The box's command line has 10 arguments: the MsgBox program first, and the message at index
    // 4, built from the dotfiles path and the read-only error.
    ASSERT_EQ(box.size(), 10u) << "no box, the installer said: " << testsupport::TempDir::ReadFile(errorFile);
    EXPECT_EQ(fs::path(box[0]).filename(), "MsgBox");
    EXPECT_EQ(box[4], "The installation's settings cannot be written:\n" + dotfiles.string() + ": Read-only file system");
    EXPECT_EQ(status, 1);
    // An empty tmp folder means the installer stopped before preparing anything.
    EXPECT_TRUE(fs::is_empty(user.base / "tmp")) << "nothing is prepared";
    // The hive texts are unchanged and the links are still links: the installer neither wrote
    // through them nor replaced them.
    for (const auto &[hive, text] : hives) {
        EXPECT_EQ(testsupport::TempDir::ReadFile(dotfiles / store.HiveFile(hive).filename()), text);
        EXPECT_TRUE(fs::is_symlink(store.HiveFile(hive)));
    }
}

} // namespace
} // namespace installer
