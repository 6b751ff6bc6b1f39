/*
 * Runs the headless child twice on one argument file against a loopback test server. The first run
 * kills itself with SIGKILL after 150000 bytes, leaving its partial file behind, and the second
 * runs to the end. The test then checks that the destination holds the source's bytes and that the
 * partial file is gone. It also checks that the second request for the file asked a range starting
 * 4096 bytes before the partial file's end.
 */
#include "session/arguments.h"

#include "kstConfig/settings.h"
#include "testserver/testserver.h"
#include "testsupport/tempdir.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <random>

// posix_spawn is handed this so the child inherits the test's environment.
extern char **environ;

namespace ksdownload {
namespace {

namespace fs = std::filesystem;

// Returns the raw waitpid status, or -1 if the spawn failed; argv[0] is run as a path, with no
// PATH search.
int RunChild(const std::vector<std::string> &arguments)
{
    // The pointers borrow the strings of `arguments`, which outlive the spawn; posix_spawn takes
    // char *const[] but does not change them.
    std::vector<char *> argv;
    for (const std::string &a : arguments)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// Killed half-way and started again with the same argument file, the tool resumes from its
// partial file and ends with the source's bytes.
TEST(KilledTool, ResumesWithTheSameArgumentToAnIdenticalFile)
{
    const testsupport::TempDir temp("ksdownload-killed");
    std::string source(400000, '\0');
    // The fixed seed gives the same 400000 bytes on every run.
    std::mt19937 random(5);
    for (char &c : source)
        c = static_cast<char>(random());
    testserver::TestServer server;
    // The transfer continues only a partial file whose version the server tells.
    server.SetValidators(testserver::Validators::ETag);
    server.AddFile("/files/patch-7.exe", source);
    const std::string patches = temp.Folder("Patches/Game");
    kstConfig::Settings().SetPatchPath(temp / "Patches");
    const std::string destination = patches + "/patch-7.exe";
    const fs::path argumentFile = session::WriteArgumentFile(
        {"42", "7", server.Url("/files/patch-7.exe"), destination, "Game", server.Domain(), "Server", "patch", "0"},
        temp / "args");

    const int killed = RunChild({KSDOWNLOAD_CHILD, argumentFile.string(), "150000"});
    ASSERT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL) << "status " << killed;
    const fs::path partial = patches + "/_patch-7.exe.ksd";
    ASSERT_TRUE(fs::exists(partial));
    const auto leftBehind = static_cast<int64_t>(fs::file_size(partial));
    // More than 4096, so the resumed range starts past byte 0.
    ASSERT_GT(leftBehind, 4096);
    EXPECT_TRUE(fs::exists(argumentFile)); // the argument stays for the restart

    const int again = RunChild({KSDOWNLOAD_CHILD, argumentFile.string()});
    ASSERT_TRUE(WIFEXITED(again) && WEXITSTATUS(again) == 0) << "status " << again;
    EXPECT_EQ(testsupport::TempDir::ReadFile(destination), source);
    EXPECT_FALSE(fs::exists(partial));
    std::vector<std::string> ranges;
    for (const auto &request : server.Requests())
        if (request.path == "/files/patch-7.exe")
            ranges.push_back(request.Header("Range").value_or(""));
    ASSERT_EQ(ranges.size(), 2u);
    // For example, 151552 bytes left behind give "bytes=147456-".
    EXPECT_EQ(ranges[1], "bytes=" + std::to_string(leftBehind - 4096) + "-");
}

} // namespace
} // namespace ksdownload
