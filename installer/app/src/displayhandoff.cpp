#include "app/displayhandoff.h"

#include "com/text.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace installer {

namespace {

constexpr const char *kVariable = "KESTRUNE_DISPLAY_HANDOFF_FD";

} // namespace

DisplayHandOff::DisplayHandOff()
{
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return;
    m_read.Reset(ends[0]);
    m_write.Reset(ends[1]);
    // The copy inherits the writing end, as it inherits the lock on its folder.
    if (::fcntl(m_write.Get(), F_SETFD, 0) != 0 || ::setenv(kVariable, std::to_string(m_write.Get()).c_str(), 1) != 0)
        m_write.Reset();
}

DisplayHandOff::~DisplayHandOff()
{
    ::unsetenv(kVariable);
}

void DisplayHandOff::WaitForCopy(std::chrono::milliseconds limit)
{
    ::unsetenv(kVariable);
    if (!m_write)
        return;
    m_write.Reset();
    // Nothing is ever written: the end of the file is the copy's word.
    pollfd closed{m_read.Get(), POLLIN, 0};
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return;
        const int ready = ::poll(&closed, 1, static_cast<int>(left.count()));
        if (ready != 0 && !(ready < 0 && errno == EINTR))
            return;
    }
}

files::FileDescriptor TakeDisplayHandOff()
{
    const char *named = std::getenv(kVariable);
    const std::string number = named != nullptr ? named : "";
    ::unsetenv(kVariable);
    const std::optional<int64_t> fd = com::ParseWhole(number);
    if (!fd || *fd <= STDERR_FILENO || *fd > 1 << 20)
        return files::FileDescriptor();
    // Only the writing end of a pipe is taken: the environment may name anything.
    struct stat info {};
    const int flags = ::fcntl(static_cast<int>(*fd), F_GETFL);
    if (::fstat(static_cast<int>(*fd), &info) != 0 || !S_ISFIFO(info.st_mode) || flags < 0 ||
        (flags & O_ACCMODE) != O_WRONLY)
        return files::FileDescriptor();
    (void)::fcntl(static_cast<int>(*fd), F_SETFD, FD_CLOEXEC);
    return files::FileDescriptor(static_cast<int>(*fd));
}

} // namespace installer
