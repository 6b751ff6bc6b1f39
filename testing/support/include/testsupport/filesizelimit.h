// A piece of a test run where writes fail for real: files cannot grow past a size (RLIMIT_FSIZE)
// and SIGXFSZ is ignored, so a write that would pass the limit is cut short and the next one fails
// with EFBIG, as writes do on a full disk.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <exception>
#include <functional>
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

// Runs `body` in a forked child under the limit and returns the text it returned (what the code
// under test reported), or why the child gave none. The child shares the parent's memory as it
// was, so `body` may use the test's objects; it must not use GoogleTest's assertions, whose
// failures would stay in the child.
inline std::string WithFileSizeLimit(rlim_t bytes, const std::function<std::string()> &body)
{
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        const rlimit limit{bytes, bytes};
        const std::string said = ::setrlimit(RLIMIT_FSIZE, &limit) != 0 || std::signal(SIGXFSZ, SIG_IGN) == SIG_ERR
                                     ? "the limit could not be set"
                                     : detail::Said(body);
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
    std::string said;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        said.append(buffer, static_cast<size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status))
        return "the child was ended by signal " + std::to_string(WTERMSIG(status));
    return said;
}

// The same in this process, for a test whose servers run on threads beside it: one of them may
// hold the allocator's lock when a child is forked, and the child would wait on it for ever. The
// limit is the whole process's while `body` runs (the other threads must not write files past it
// meanwhile), and what `body` does stays done.
inline std::string WithFileSizeLimitInProcess(rlim_t bytes, const std::function<std::string()> &body)
{
    rlimit former{};
    if (::getrlimit(RLIMIT_FSIZE, &former) != 0)
        return "the limit could not be read";
    const auto formerHandler = std::signal(SIGXFSZ, SIG_IGN);
    if (formerHandler == SIG_ERR)
        return "SIGXFSZ could not be ignored";
    const rlimit limit{bytes, former.rlim_max};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        std::signal(SIGXFSZ, formerHandler);
        return "the limit could not be set";
    }
    const std::string said = detail::Said(body);
    ::setrlimit(RLIMIT_FSIZE, &former);
    std::signal(SIGXFSZ, formerHandler);
    return said;
}

} // namespace testsupport
