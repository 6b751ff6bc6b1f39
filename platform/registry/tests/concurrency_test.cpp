/*
 * Checks that processes sharing one Store folder lose no write and never read a half-written hive.
 * Spawn forks a child that runs a body and reports through its exit status: 0 when it held, 1 when
 * a check failed, 2 on an exception. ExitStatus collects that status, or a negative signal number
 * when the child was killed. The first test runs two writers at once and checks every value
 * afterwards. The second kills a writer just before its rename and checks the old hive stays whole
 * and the next write clears the leftover.
 */
#include "registry/registry.h"

#include "testsupport/tempdir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <sys/wait.h>
#include <unistd.h>

using registry::Hive;
using registry::Store;

namespace {

constexpr const char *kKey = "SOFTWARE\\Brindlecote\\Kestrune";

// Runs `body` in a child process; the child's exit status tells whether it held.
template <class Body>
pid_t Spawn(Body body)
{
    // The child works on copies of the parent's objects; _exit ends it without unwinding, so none
    // of those copies, such as temp, run their destructors in the child.
    pid_t pid = ::fork();
    if (pid == 0) {
        int status = 0;
        try {
            status = body() ? 0 : 1;
        } catch (const std::exception &e) {
            std::fprintf(stderr, "child failed: %s\n", e.what());
            status = 2;
        }
        ::_exit(status);
    }
    return pid;
}

int ExitStatus(pid_t pid)
{
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal yields its negative number, for example -9 for SIGKILL, which can
    // never equal the normal statuses 0, 1 or 2.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

bool IsWellFormedShared(const registry::Value &v)
{
    const auto *text = std::get_if<std::string>(&v);
    // Shared is always written whole as "P0:i" or "P1:i"; text without one of those prefixes and
    // at least one character after the colon means a torn read.
    return text && text->size() > 3 && (text->rfind("P0:", 0) == 0 || text->rfind("P1:", 0) == 0);
}

} // namespace

// Each write is a read-modify-write of the whole hive: without the exclusive lock around it, one
// process would write back a hive that misses the other's latest value.
TEST(RegistryConcurrency, TwoProcessesLoseNoWriteAndNeverReadATornHive)
{
    testsupport::TempDir temp;
    constexpr int kRounds = 500; // two writes a round: 1,000 writes per process
    auto writer = [&](int id) {
        return [&, id] {
            // Flushing to disk guards against power loss, not against the other process.
            Store store(temp.Path(), {.syncToDisk = false, .beforeReplace = {}});
            for (int i = 0; i < kRounds; ++i) {
                const std::string own = "P" + std::to_string(id) + "-" + std::to_string(i);
                store.Write(Hive::LocalMachine, kKey, own, uint32_t(i));
                store.Write(Hive::LocalMachine, kKey, "Shared", "P" + std::to_string(id) + ":" + std::to_string(i));
                // A write lost to the other process's read-modify-write shows here first, right
                // after this process made it.
                if (store.Read(Hive::LocalMachine, kKey, own) != registry::Value(uint32_t(i))) {
                    std::fprintf(stderr, "own write %s lost\n", own.c_str());
                    return false;
                }
                auto shared = store.Read(Hive::LocalMachine, kKey, "Shared");
                if (!shared || !IsWellFormedShared(*shared)) {
                    std::fprintf(stderr, "shared value torn\n");
                    return false;
                }
            }
            return true;
        };
    };
    pid_t first = Spawn(writer(0));
    pid_t second = Spawn(writer(1));
    ASSERT_EQ(ExitStatus(first), 0);
    ASSERT_EQ(ExitStatus(second), 0);

    Store store(temp.Path());
    for (int id = 0; id < 2; ++id) {
        for (int i = 0; i < kRounds; ++i) {
            const std::string own = "P" + std::to_string(id) + "-" + std::to_string(i);
            ASSERT_EQ(store.Read(Hive::LocalMachine, kKey, own), registry::Value(uint32_t(i))) << own << " was lost";
        }
    }
    auto shared = store.Read(Hive::LocalMachine, kKey, "Shared");
    ASSERT_TRUE(shared);
    // Both writers end with round 499, so whichever wrote last leaves its own final value.
    EXPECT_TRUE(*shared == registry::Value("P0:" + std::to_string(kRounds - 1)) ||
                *shared == registry::Value("P1:" + std::to_string(kRounds - 1)));
}

TEST(RegistryConcurrency, WriterKilledBeforeItsRenameLeavesTheHiveWhole)
{
    testsupport::TempDir temp;
    Store store(temp.Path());
    store.Write(Hive::LocalMachine, kKey, "DataPath", std::string("/opt/kestrune/Data"));
    store.Write(Hive::LocalMachine, kKey, "AutoLogin", uint32_t{1});

    pid_t child = Spawn([&] {
        // The hook kills the child between writing its new hive and renaming it; the leftover
        // count below checks that point was reached.
        Store dying(temp.Path(), {.syncToDisk = true, .beforeReplace = [] { ::raise(SIGKILL); }});
        dying.Write(Hive::LocalMachine, kKey, "DataPath", std::string("/half/written"));
        return true;
    });
    // A Write that returned normally would make the child exit with 0 instead.
    ASSERT_EQ(ExitStatus(child), -SIGKILL);

    auto leftovers = [&] {
        int n = 0;
        for (const auto &e : std::filesystem::directory_iterator(temp.Path()))
            n += e.path().filename().string().find(".tmp.") != std::string::npos;
        return n;
    };
    EXPECT_EQ(leftovers(), 1) << "the child should have died with its new hive unrenamed";
    EXPECT_EQ(store.Read(Hive::LocalMachine, kKey, "DataPath"), registry::Value("/opt/kestrune/Data"));
    EXPECT_EQ(store.Read(Hive::LocalMachine, kKey, "AutoLogin"), registry::Value(uint32_t{1}));

    // The dead writer's lock went with it, and the next writer clears its leftover.
    store.Write(Hive::LocalMachine, kKey, "AutoLogin", uint32_t{0});
    // The earlier temporary file is gone because this Store's writes remove leftovers under the
    // exclusive lock.
    EXPECT_EQ(leftovers(), 0);
    EXPECT_EQ(store.Read(Hive::LocalMachine, kKey, "DataPath"), registry::Value("/opt/kestrune/Data"));
}
