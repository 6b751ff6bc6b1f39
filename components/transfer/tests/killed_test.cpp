/*
 * Runs a helper program that downloads a file from a local test server and kills itself partway
 * through, then restarts the same transfer in-process to check that it resumes from the leftover
 * partial file. The child must die by SIGKILL. The partial file must be larger than one chunk and
 * smaller than the source. The second request must ask for a Range starting one chunk before the
 * partial's end, and the finished file's CRC-32 must match the source. Recorder keeps the resumed
 * flag from Started and the final status from Stopped.
 */
#include "qvxTransfer/http.h"

#include "testserver/testserver.h"
#include "testsupport/tempdir.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <spawn.h>
#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <random>
#include <string>

extern char **environ;

namespace qvxTransfer {
namespace {

namespace fs = std::filesystem;

// Compares large buffers by zlib CRC-32, starting from the library's initial value.
uLong Crc32(const std::string &bytes)
{
    return crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(bytes.data()), static_cast<uInt>(bytes.size()));
}

class Recorder : public HTTPEvents {
public:
    void Started(const std::string &, const std::string &, const std::string &, Currency, bool resumed) override
    {
        m_resumed = resumed;
    }
    void Stopped(Status status, Currency, Currency, Currency, Currency) override { m_status = status; }
    bool m_resumed = false;
    Status m_status = Status::Idle;
};

// A transfer whose process is killed half-way continues from its partial file on the next start
// and ends with the source's bytes.
TEST(KilledTransfer, ResumesToAnIdenticalFile)
{
    const testsupport::TempDir temp("qvxTransfer");
    const fs::path dir = temp.Path();
    std::string source(400000, '\0');
    // The fixed seed gives the same 400000 bytes on every run.
    std::mt19937 random(7);
    for (char &c : source)
        c = static_cast<char>(random());
    testserver::TestServer server;
    // Only a partial file whose version is known is continued.
    server.SetValidators(testserver::Validators::ETag);
    server.AddFile("/files/game.bin", source);
    const std::string url = server.Url("/files/game.bin");
    const std::string destination = (dir / "game.bin").string();
    const fs::path partial = dir / "qvx_tmp_game.bin.tmp";

    const std::string child = QVX_KILLED_CHILD;
    // This is about 37% of the source, so the kill lands mid-transfer.
    const std::string killAfter = "150000";
    char *argv[] = {const_cast<char *>(child.c_str()), const_cast<char *>(url.c_str()),
                    const_cast<char *>(destination.c_str()), const_cast<char *>(killAfter.c_str()), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, child.c_str(), nullptr, nullptr, argv, environ), 0);
    int waitStatus = 0;
    ASSERT_EQ(waitpid(pid, &waitStatus, 0), pid);
    // A normal exit (code 1 or 2) means the kill never happened.
    ASSERT_TRUE(WIFSIGNALED(waitStatus) && WTERMSIG(waitStatus) == SIGKILL) << "child status " << waitStatus;
    ASSERT_TRUE(fs::exists(partial));
    const auto leftBehind = static_cast<int64_t>(fs::file_size(partial));
    ASSERT_GT(leftBehind, 4096); // written out before the kill, so the roll-back offset is above 0
    ASSERT_LT(leftBehind, static_cast<int64_t>(source.size()));
    EXPECT_FALSE(fs::exists(destination));

    Recorder events;
    HTTP http(&events);
    http.SetAutoResume(true);
    http.StartTransfer(url, destination);

    EXPECT_TRUE(events.m_resumed);
    EXPECT_EQ(events.m_status, Status::Complete);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // For example, a 151552-byte partial file gives "bytes=147456-", one 4096-byte chunk earlier.
    EXPECT_EQ(requests[1].Header("Range"), "bytes=" + std::to_string(leftBehind - 4096) + "-");
    EXPECT_EQ(Crc32(testsupport::TempDir::ReadFile(destination)), Crc32(source));
    EXPECT_FALSE(fs::exists(partial));
}

} // namespace
} // namespace qvxTransfer
