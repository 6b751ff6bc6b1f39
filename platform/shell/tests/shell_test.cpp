#include "shell/shell.h"
#include "shell/stopsignals.h"
#include "shell/tiedprogram.h"

#include "testsupport/program.h"
#include "testsupport/tempdir.h"
#include "testsupport/waituntil.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(CheckOpenTarget, OpensOnlyWebAddressesAndExistingLocalFiles)
{
    testsupport::TempDir tmp;
    const std::string file = tmp.Write("patch notes.txt", "x");
    struct Case {
        std::string text;
        std::string target; // empty: refused
    };
    const Case cases[] = {
        {"http://www.example.com/help.htm", "http://www.example.com/help.htm"},
        {"HTTPS://example.com/a?b=c&d", "HTTPS://example.com/a?b=c&d"},
        {file, file},
        {"file://" + tmp / "patch%20notes.txt", file},
        {"file://localhost" + file, file},
        {tmp.Path(), tmp.Path()},
        {"", ""},
        {"http://", ""},
        {"javascript:alert(1)", ""},
        {"ftp://example.com/x", ""},
        {"mailto:a@b.c", ""},
        {"-x", ""},
        {"notes.txt", ""},
        {tmp / "missing.txt", ""},
        {"file://otherhost" + file, ""},
        {"file://" + tmp / "bad%zz", ""},
        {"http://example.com/\nx", ""},
        {"/usr/bin/true\t", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const auto checked = shell::CheckOpenTarget(c.text);
        EXPECT_EQ(checked.target, c.target);
        EXPECT_EQ(checked.refusal.empty(), !c.target.empty()) << checked.refusal;
    }
}

TEST(StartProgram, PassesEachArgumentAsWritten)
{
    testsupport::TempDir tmp;
    const std::string out = tmp / "out.txt";
    const std::string tricky = "a b; touch " + tmp / "pwned" + " $(id) `id` \"q\" 'q'";
    ASSERT_EQ(shell::StartProgram("/bin/sh", {"-c", "printf '%s' \"$1\" > \"$2.tmp\" && mv \"$2.tmp\" \"$2\"", "sh",
                                               tricky, out}),
              std::nullopt);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return std::filesystem::exists(out); }));
    EXPECT_EQ(testsupport::TempDir::ReadFile(out), tricky);
    EXPECT_FALSE(std::filesystem::exists(tmp / "pwned"));
}

TEST(StartProgram, AMissingProgramIsAnError)
{
    const auto error = shell::StartProgram("/nonexistent/kestrune-no-such-program", {});
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find("kestrune-no-such-program"), std::string::npos);
}

TEST(Open, RefusesBeforeStartingAnything)
{
    const auto error = shell::Open("javascript:alert(1)");
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find("only web addresses and local files"), std::string::npos);
}

// The program a starter made, found through the pipe the starter wrote its pid to.
pid_t ReadPid(int from)
{
    pid_t pid = 0;
    return ::read(from, &pid, sizeof pid) == sizeof pid ? pid : 0;
}

// However its starter ends (a kill included), the tied program ends with it; a plain start outlives
// it. The starter is a child of the test's, so that the test can end it.
TEST(StartTiedProgram, TheProgramEndsWithItsStarter)
{
    const struct {
        const char *what;
        int signal; // 0: the starter ends by itself
    } cases[] = {{"killed", SIGKILL}, {"terminated", SIGTERM}, {"ended", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        int report[2] = {-1, -1};
        ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
        const pid_t starter = ::fork();
        if (starter == 0) {
            const shell::TiedProgram started = shell::StartTiedProgram("sleep", {"600"});
            [[maybe_unused]] const auto written = ::write(report[1], &started.pid, sizeof started.pid);
            if (c.signal == 0)
                ::_exit(0);
            for (;;)
                ::pause();
        }
        ::close(report[1]);
        const pid_t program = ReadPid(report[0]);
        ::close(report[0]);
        ASSERT_GT(program, 0);
        const int handle = static_cast<int>(::syscall(SYS_pidfd_open, program, 0));
        ASSERT_GE(handle, 0);
        if (c.signal != 0) {
            ASSERT_EQ(::kill(starter, c.signal), 0);
        }
        EXPECT_TRUE(testsupport::WaitForExit(starter).has_value());
        pollfd ended{handle, POLLIN, 0};
        const bool gone = ::poll(&ended, 1, static_cast<int>(testsupport::GenerousWait.count() * 1000)) == 1;
        EXPECT_TRUE(gone) << "the program outlives its starter";
        if (!gone)
            ::kill(program, SIGKILL);
        ::close(handle);
    }
}

// The processes that are the test's children now (orphans come to it while it is their reaper).
std::vector<pid_t> Children()
{
    std::vector<pid_t> pids;
    std::error_code error;
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream in(task.path() / "children");
        for (pid_t pid = 0; in >> pid;)
            pids.push_back(pid);
    }
    return pids;
}

// What a round's starter tells the test as it forks, and holds its children at: the very start of
// their life, before the tie, until the starter is gone.
int g_forkingReport = -1;
pid_t g_starter = 0;

void SayForking()
{
    g_starter = ::getpid();
    const char byte = 'f';
    [[maybe_unused]] const auto written = ::write(g_forkingReport, &byte, 1);
}

void HoldUntilTheStarterIsGone()
{
    const int starter = static_cast<int>(::syscall(SYS_pidfd_open, g_starter, 0));
    if (starter < 0)
        return; // gone already
    pollfd gone{starter, POLLIN, 0};
    (void)::poll(&gone, 1, static_cast<int>(testsupport::GenerousWait.count() * 1000));
    ::close(starter);
}

// A starter killed between its fork and the child's tie sends the child no signal: the child sees
// for itself that its starter is gone, and ends before it asks anything. Each round's starter is
// killed at a random moment around its fork, its child held there until it is gone; no child of it
// is left, a started program's nor one that goes on in the starter's own code.
TEST(ForkTied, AStarterKilledAsItForksLeavesNoChild)
{
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> microseconds(0, 400);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        int forking[2] = {-1, -1};
        ASSERT_EQ(::pipe2(forking, O_CLOEXEC), 0);
        const pid_t starter = ::fork();
        if (starter == 0) {
            g_forkingReport = forking[1];
            ::pthread_atfork(SayForking, nullptr, HoldUntilTheStarterIsGone);
            if (round % 2 == 0) {
                (void)shell::StartTiedProgram("sleep", {"600"});
            } else if (shell::ForkTied() == 0) {
                for (;;)
                    ::pause();
            }
            for (;;)
                ::pause();
        }
        ::close(forking[1]);
        char byte = 0;
        ASSERT_EQ(::read(forking[0], &byte, 1), 1);
        ::close(forking[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(microseconds(random)));
        ASSERT_EQ(::kill(starter, SIGKILL), 0);
        ASSERT_TRUE(testsupport::WaitForExit(starter).has_value());
        // Whatever child the starter had comes to the test: it must end by itself.
        const bool none = testsupport::WaitUntil([] {
            while (::waitpid(-1, nullptr, WNOHANG) > 0) {
            }
            return Children().empty();
        });
        EXPECT_TRUE(none) << "a child outlives its starter";
        for (const pid_t left : Children()) {
            ::kill(left, SIGKILL);
            (void)testsupport::WaitForExit(left);
        }
        if (!none)
            break;
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

TEST(StartTiedProgram, PassesEachArgumentAsWrittenAndWritesWhereAsked)
{
    int output[2] = {-1, -1};
    ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
    const std::string tricky = "a b; $(id) `id` \"q\" 'q'";
    const shell::TiedProgram started =
        shell::StartTiedProgram("sh", {"-c", "printf '%s' \"$1\"", "sh", tricky}, output[1]);
    ::close(output[1]);
    ASSERT_GT(started.pid, 0) << started.error;
    std::string said;
    char buffer[256];
    for (ssize_t got = 0; (got = ::read(output[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<size_t>(got));
    ::close(output[0]);
    EXPECT_EQ(said, tricky);
    EXPECT_EQ(testsupport::WaitForExit(started.pid), 0);
}

TEST(StartTiedProgram, AProgramThatCannotRunIsAnError)
{
    testsupport::TempDir tmp;
    const std::string plain = tmp.Write("plain.txt", "not a program");
    for (const std::string &program : {std::string("kestrune-no-such-program"),
                                       std::string("/nonexistent/kestrune-no-such-program"), plain, tmp.Path()}) {
        SCOPED_TRACE(program);
        const shell::TiedProgram started = shell::StartTiedProgram(program, {});
        EXPECT_EQ(started.pid, -1);
        EXPECT_NE(started.error.find(program), std::string::npos) << started.error;
    }
}

// SIGTERM and SIGINT always, SIGHUP where asked, become a byte on the descriptor; a SIGHUP that the
// program was started with ignored (nohup) stays ignored. In a child of the test's, which the
// signals would end otherwise.
TEST(StopSignals, HandsOverTheSignalsAskedFor)
{
    enum Outcome { Byte = 10, Ignored = 11, Ended = 12 };
    const struct {
        const char *what;
        int signal;
        shell::StopSignals::HangUp hangUp;
        bool ignoredAtStart;
        int outcome;
    } cases[] = {
        {"SIGTERM", SIGTERM, shell::StopSignals::HangUp::Default, false, Byte},
        {"SIGINT", SIGINT, shell::StopSignals::HangUp::Default, false, Byte},
        {"SIGHUP where not asked", SIGHUP, shell::StopSignals::HangUp::Default, false, Ended},
        {"SIGHUP where asked", SIGHUP, shell::StopSignals::HangUp::Stops, false, Byte},
        {"SIGHUP under nohup", SIGHUP, shell::StopSignals::HangUp::Stops, true, Ignored},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const pid_t child = ::fork();
        if (child == 0) {
            if (c.ignoredAtStart)
                ::signal(SIGHUP, SIG_IGN);
            int ends[2] = {-1, -1};
            if (::pipe2(ends, O_NONBLOCK) != 0)
                ::_exit(1);
            const shell::StopSignals signals(ends[1], c.hangUp);
            ::raise(c.signal);
            char byte = 0;
            if (::read(ends[0], &byte, 1) == 1)
                ::_exit(byte == c.signal ? Byte : 1);
            ::_exit(Ignored);
        }
        const std::optional<int> status = testsupport::WaitForExit(child);
        EXPECT_EQ(status, c.outcome == Ended ? 128 + c.signal : c.outcome);
    }
}

} // namespace
