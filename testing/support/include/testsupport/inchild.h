// A piece of a test run in a process of its own, waited for no longer than a deadline: a test of
// code that must never wait for ever (an open of a pipe nobody reads) ends whatever that code does,
// and tells that it had to, instead of holding the whole run.
#pragma once

#include "testsupport/waituntil.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace testsupport {

namespace detail {

// What `body` returned, or the exception that ended it.
inline std::string Said(const std::function<std::string()> &body)
{
    try {
        return body();
    } catch (const std::exception &e) {
        return std::string("exception: ") + e.what();
    } catch (...) {
        return "exception";
    }
}

} // namespace detail

// Runs `body` in a forked child and returns the text it returned, or why the child gave none;
// nothing when it had not ended within `limit`: it is killed then. The child shares the parent's
// memory as it was, so `body` may use the test's objects; it must not use GoogleTest's assertions,
// whose failures would stay in the child. Call it where no other thread runs (a test server's, a
// peer's): a lock one of them held at the fork is never let go in the child, which then waits on it
// for ever. Such a test starts those threads in `body`, or starts a program (StartProgram).
inline std::optional<std::string> InChildWithin(const std::function<std::string()> &body,
                                                std::chrono::milliseconds limit = GenerousWait)
{
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        const std::string said = detail::Said(body);
        for (size_t at = 0; at < said.size();) {
            const ssize_t n = ::write(pipeFds[1], said.data() + at, said.size() - at);
            if (n <= 0)
                break;
            at += static_cast<size_t>(n);
        }
        ::_exit(0); // nothing of the parent's (its tests, its files) is cleaned up twice
    }
    ::close(pipeFds[1]);
    if (pid < 0) {
        ::close(pipeFds[0]);
        return "no child";
    }
    // Read as it comes, so that a long text never holds the child; its end comes with the child's.
    const auto end = std::chrono::steady_clock::now() + limit;
    const auto left = [&end] {
        const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        return std::max<std::chrono::milliseconds>(rest, std::chrono::milliseconds(0));
    };
    std::string said;
    bool ended = false;
    for (char buffer[4096]; !ended;) {
        pollfd in{pipeFds[0], POLLIN, 0};
        const int ready = ::poll(&in, 1, static_cast<int>(left().count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        ended = n <= 0;
        if (n > 0)
            said.append(buffer, static_cast<size_t>(n));
    }
    ::close(pipeFds[0]);
    if (!ended)
        ::kill(pid, SIGKILL);
    // The pipe's end is the child's: it is gone, or going.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!ended)
        return std::nullopt;
    if (WIFSIGNALED(status))
        return "the child was ended by signal " + std::to_string(WTERMSIG(status));
    return said;
}

} // namespace testsupport
