// A piece of a test run where writes fail for real: files cannot grow past a size (RLIMIT_FSIZE)
// and SIGXFSZ is ignored, so a write that would pass the limit is cut short and the next one fails
// with EFBIG, as writes do on a full disk.
#pragma once

#include "testsupport/inchild.h"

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

// Runs `body` in a forked child under the limit and returns the text it returned (what the code
// under test reported), or why the child gave none. As InChildWithin, but for the deadline: a child
// still running by then is killed, and that is what the text says.
inline std::string WithFileSizeLimit(rlim_t bytes, const std::function<std::string()> &body)
{
    const std::optional<std::string> said = InChildWithin([&] {
        const rlimit limit{bytes, bytes};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0 || std::signal(SIGXFSZ, SIG_IGN) == SIG_ERR)
            return std::string("the limit could not be set");
        return body();
    });
    return said ? *said : "the child did not end within the deadline";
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
