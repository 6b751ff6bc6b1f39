#include "singleinstance.h"

#include "shell/shell.h"
#include "testsupport/tempdir.h"
#include "testsupport/waituntil.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace {

TEST(SingleInstance, SecondCopyIsRefusedAndBringsTheFirstForward)
{
    testsupport::TempDir tmp("single");
    const std::string folder = tmp.Path() + "/kestrune";
    int activations = 0;
    Kestrune::app::SingleInstance first(folder);
    ASSERT_TRUE(first.Acquire([&] { ++activations; }));
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    Kestrune::app::SingleInstance second(folder);
    EXPECT_FALSE(second.Acquire([] {}));
    EXPECT_TRUE(second.ActivateRunning());
    QElapsedTimer waited;
    waited.start();
    while (activations == 0 && waited.elapsed() < std::chrono::milliseconds(testsupport::GenerousWait).count())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(activations, 1);
}

TEST(SingleInstance, LockGoesWithTheCopy)
{
    testsupport::TempDir tmp("single");
    const std::string folder = tmp.Path() + "/kestrune";
    {
        Kestrune::app::SingleInstance first(folder);
        ASSERT_TRUE(first.Acquire({}));
    }
    Kestrune::app::SingleInstance again(folder);
    EXPECT_TRUE(again.Acquire({})) << "a copy that ended leaves no lock";
    EXPECT_FALSE(Kestrune::app::SingleInstance(tmp.Path() + "/none").ActivateRunning(200));
}

// A game started from the client may run on after the client closed: it must not keep the lock,
// or the next start would say that a copy is already running.
TEST(SingleInstance, AProgramTheCopyStartedDoesNotKeepTheLock)
{
    testsupport::TempDir tmp("single");
    const std::string folder = tmp.Path() + "/kestrune";
    const std::string pidFile = tmp / "program.pid";
    pid_t program = 0;
    struct Ender {
        pid_t &pid;
        ~Ender()
        {
            if (pid > 0)
                ::kill(pid, SIGKILL);
        }
    } ender{program};
    {
        Kestrune::app::SingleInstance first(folder);
        ASSERT_TRUE(first.Acquire({}));
        ASSERT_EQ(shell::StartProgram("/bin/sh", {"-c", "echo $$ > \"$1.tmp\" && mv \"$1.tmp\" \"$1\" && exec sleep 60",
                                                  "sh", pidFile}),
                  std::nullopt);
        ASSERT_TRUE(testsupport::WaitUntil([&] { return std::filesystem::exists(pidFile); }))
            << "the program did not start";
        program = std::stoi(testsupport::TempDir::ReadFile(pidFile));
    }
    ASSERT_EQ(::kill(program, 0), 0) << "the program still runs";
    Kestrune::app::SingleInstance next(folder);
    EXPECT_TRUE(next.Acquire({})) << "the program the closed copy started holds its lock";
}

// A folder that exists already and others may enter, or that is a link, or that another user
// owns, is not used: no lock or socket is put where someone else could reach it, and a second copy
// is not refused through it.
TEST(SingleInstance, FolderOthersCouldEnterIsNotUsed)
{
    // Each makes the folder; chmod, since mkdir's mode passes through the umask.
    const auto withMode = [](mode_t mode) {
        return [mode](const std::string &folder, const std::string &) {
            ::mkdir(folder.c_str(), 0700);
            ::chmod(folder.c_str(), mode);
        };
    };
    const struct {
        const char *name;
        std::function<void(const std::string &folder, const std::string &temp)> make;
    } cases[] = {
        {"mode 0755", withMode(0755)},
        {"mode 0777", withMode(0777)},
        {"mode 0710", withMode(0710)},
        {"mode 0701", withMode(0701)},
        {"a link to a private folder",
         [](const std::string &folder, const std::string &temp) {
             ::mkdir((temp + "/private").c_str(), 0700);
             (void)!::symlink((temp + "/private").c_str(), folder.c_str());
         }},
        {"another user's",
         [](const std::string &folder, const std::string &) {
             ::mkdir(folder.c_str(), 0700);
             (void)!::chown(folder.c_str(), 65534, 65534);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir tmp("single");
        const std::string folder = tmp.Path() + "/kestrune";
        c.make(folder, tmp.Path());
        struct stat made {};
        ASSERT_EQ(::lstat(folder.c_str(), &made), 0);
        if (made.st_uid == ::getuid() && S_ISDIR(made.st_mode) && (made.st_mode & 077) == 0)
            continue; // only root can give a folder away

        Kestrune::app::SingleInstance first(folder);
        EXPECT_TRUE(first.Acquire({}));
        Kestrune::app::SingleInstance second(folder);
        EXPECT_TRUE(second.Acquire({})) << "the check is off, not enforced through an open folder";
        EXPECT_FALSE(std::filesystem::exists(folder + "/kestrune.lock"));
        EXPECT_FALSE(std::filesystem::exists(folder + "/kestrune.socket"));
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
