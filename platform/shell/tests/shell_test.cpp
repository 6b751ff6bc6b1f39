#include "shell/shell.h"
#include "shell/stopsignals.h"
#include "shell/tiedprogram.h"

#include "testsupport/program.h"
#include "testsupport/tempdir.h"
#include "testsupport/waituntil.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include <fcntl.h>
#include <poll.h>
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
