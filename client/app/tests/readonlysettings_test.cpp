// The program with its settings hives kept as links into a folder that cannot be written (a
// read-only store of the user's dotfiles, which a home manager keeps): it starts with what they
// hold, says nothing, closes cleanly and leaves them as they were. Offscreen, no display needed;
// a virtual display of the test's own where a box must be answered as a user does.
#include "registry/registry.h"
#include "testsupport/privatemounts.h"
#include "testsupport/program.h"
#include "testsupport/tempdir.h"
#include "testsupport/virtualdisplay.h"
#include "testsupport/waituntil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using registry::Hive;

// A user of the program: a home, its data folder and a runtime folder of the test's own.
class User {
public:
    User()
    {
        fs::create_directories(registryFolder);
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
    }

    // The program started (in the mounts given; offscreen, or on the X display named), until it has
    // said it runs, has ended or shows a window on that display: its pid, and whether it runs.
    std::pair<pid_t, bool> Start(const testsupport::Mounts &mounts = {}, const std::string &display = {})
    {
        std::vector<std::string> environment = {
            "HOME=" + home.string(), "XDG_RUNTIME_DIR=" + runtime.string(), "KESTRUNE_DATA=" + data.string(),
            "PATH=/usr/bin:/bin", "QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox --disable-gpu"};
        if (display.empty()) {
            environment.push_back("QT_QPA_PLATFORM=offscreen");
        } else {
            environment.push_back("QT_QPA_PLATFORM=xcb");
            environment.push_back("DISPLAY=" + display);
        }
        // Made before the fork: the child makes only the calls a child of a fork may make.
        std::vector<char *> envp;
        for (const std::string &entry : environment)
            envp.push_back(const_cast<char *>(entry.c_str()));
        envp.push_back(nullptr);
        const std::string program = KESTRUNE_PROGRAM;
        const std::string server = "127.0.0.1:9";
        char *argv[] = {const_cast<char *>(program.c_str()), const_cast<char *>(server.c_str()), nullptr};
        testsupport::TempDir::WriteFile(errorFile, ""); // what an earlier start said goes
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int errors = ::open(errorFile.c_str(), O_WRONLY | O_APPEND);
            ::dup2(errors, STDERR_FILENO);
            if (!testsupport::EnterPrivateMounts(mounts))
                ::_exit(testsupport::kNoPrivateMounts);
            ::execve(argv[0], argv, envp.data());
            ::_exit(127);
        }
        const auto ended = [pid] {
            siginfo_t info{};
            return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
        };
        testsupport::WaitUntil([&] {
            return Said("kestrune: running") || ended() || (!display.empty() && !WindowsOf(pid, display).empty());
        });
        return {pid, Said("kestrune: running")};
    }
    // The titles of the process's windows shown on the display, a line each (xdotool's words).
    static std::string WindowsOf(pid_t pid, const std::string &display)
    {
        const std::string command = "DISPLAY=" + display + " xdotool search --onlyvisible --pid " + std::to_string(pid) +
                                    " --name . getwindowname %@ 2>/dev/null";
        std::string titles;
        if (std::FILE *out = ::popen(command.c_str(), "r")) {
            char buffer[256];
            while (std::fgets(buffer, sizeof buffer, out))
                titles += buffer;
            ::pclose(out);
        }
        return titles;
    }
    // Asked to close as a desktop session's end asks it: its exit status.
    std::optional<int> Close(pid_t pid)
    {
        ::kill(pid, SIGTERM);
        const std::optional<int> status = testsupport::WaitForExit(pid);
        if (!status) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        return status;
    }
    bool Said(const std::string &text) const
    {
        return testsupport::TempDir::ReadFile(errorFile).find(text) != std::string::npos;
    }
    std::string ErrorLog() const
    {
        const fs::path log = data / "Data" / "error.log";
        return fs::exists(log) ? testsupport::TempDir::ReadFile(log) : std::string();
    }

    testsupport::TempDir root{"readonly-settings"};
    fs::path home = root / "home";
    fs::path registryFolder = home / ".config" / "kestrune";
    fs::path runtime = root / "run";
    fs::path data = root / "data";
    fs::path dotfiles = root / "dotfiles";
    fs::path errorFile = root / "errors.txt";
};

TEST(ProgramSettings, HivesLinkedIntoAReadOnlyFolderStartTheProgramAndStayAsTheyWere)
{
    const struct {
        const char *what;
        // The hives' texts, made from those a first run left.
        std::function<std::map<Hive, std::string>(const std::map<Hive, std::string> &firstRun, const User &user)> hives;
    } cases[] = {
        {"as a first run left them",
         [](const std::map<Hive, std::string> &firstRun, const User &) { return firstRun; }},
        {"the user's own, without the values the program makes",
         [](const std::map<Hive, std::string> &, const User &user) {
             // The key of the data files stays with them: without it they could not be read back.
             const registry::Store made(user.registryFolder);
             const auto key = made.Read(Hive::LocalMachine, "SOFTWARE\\Brindlecote\\Kestrune\\Codec", "Key");
             const std::string keyText = key ? std::get<std::string>(*key) : std::string();
             return std::map<Hive, std::string>{
                 {Hive::LocalMachine, "[SOFTWARE\\Brindlecote\\Kestrune\\Codec]\n\"Key\"=\"" + keyText + "\"\n"},
                 {Hive::CurrentUser, "[Control Panel\\Colors]\n\"Window\"=\"255 255 255\"\n"}};
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        User user;
        // A first run, its settings where the program keeps them, makes the hives and the data.
        const auto [first, firstRuns] = user.Start();
        ASSERT_TRUE(firstRuns) << testsupport::TempDir::ReadFile(user.errorFile);
        ASSERT_EQ(user.Close(first), 0);
        const registry::Store store(user.registryFolder);
        std::map<Hive, std::string> firstRun;
        for (const Hive hive : {Hive::LocalMachine, Hive::CurrentUser})
            firstRun[hive] = testsupport::TempDir::ReadFile(store.HiveFile(hive));
        const std::map<Hive, std::string> hives = c.hives(firstRun, user);
        fs::create_directories(user.dotfiles);
        for (const auto &[hive, text] : hives) {
            const fs::path link = store.HiveFile(hive);
            testsupport::TempDir::WriteFile(user.dotfiles / link.filename(), text);
            fs::remove(link);
            fs::create_symlink(user.dotfiles / link.filename(), link);
        }

        const auto [pid, runs] = user.Start({.readOnly = {user.dotfiles}});
        const std::optional<int> status = user.Close(pid);
        if (status == testsupport::kNoPrivateMounts)
            GTEST_SKIP() << "no folder can be mounted read-only here";
        EXPECT_TRUE(runs) << "the program did not start (a box waits for the user?)";
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(user.Said("kestrune: closed")) << testsupport::TempDir::ReadFile(user.errorFile);
        EXPECT_EQ(user.ErrorLog(), "") << "nothing to say";
        for (const auto &[hive, text] : hives) {
            EXPECT_EQ(testsupport::TempDir::ReadFile(user.dotfiles / store.HiveFile(hive).filename()), text);
            EXPECT_TRUE(fs::is_symlink(store.HiveFile(hive)));
        }
    }
}

// The settings' folder itself cannot be written, so no lock can be made beside a hive and no setting
// read: the program says so in its box (the text, naming the folder, is the services' row's), and
// once the user has answered it ends with a status that says it did not start. Regression: it
// ended with 0, as after a run.
TEST(ProgramSettings, ASettingsFolderThatTakesNoLockEndsTheProgramAsAFailure)
{
    if (std::system("command -v Xvfb > /dev/null && command -v xdotool > /dev/null") != 0)
        GTEST_SKIP() << "Xvfb and xdotool are needed to answer the box as a user does";
    testsupport::VirtualDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "no virtual X server";
    User user;
    const auto [pid, runs] = user.Start({.readOnly = {user.registryFolder}}, display.Name());
    EXPECT_FALSE(runs);
    const std::string shown = User::WindowsOf(pid, display.Name());
    // Answered as a user does; again should the box not have had the keyboard yet.
    std::optional<int> status;
    for (int tries = 0; shown == "Kestrune Client\n" && !status && tries < 20; ++tries) {
        EXPECT_EQ(std::system(("DISPLAY=" + display.Name() + " xdotool key Return").c_str()), 0);
        status = testsupport::WaitForExit(pid, std::chrono::seconds(3));
    }
    // Asked to close only when no answer ended it: a close's own status is 0.
    if (!status)
        status = user.Close(pid);
    if (status == testsupport::kNoPrivateMounts)
        GTEST_SKIP() << "no folder can be mounted read-only here";
    EXPECT_EQ(shown, "Kestrune Client\n") << "the failure's box, and nothing else; it said: "
                                           << testsupport::TempDir::ReadFile(user.errorFile);
    EXPECT_EQ(status, 1) << testsupport::TempDir::ReadFile(user.errorFile);
}

} // namespace
