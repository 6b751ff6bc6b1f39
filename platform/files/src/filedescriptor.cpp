#include "files/filedescriptor.h"

#include <cerrno>
#include <unistd.h>

namespace files {

void FileDescriptor::Reset(int fd) noexcept
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

std::error_code FileDescriptor::Close() noexcept
{
    if (m_fd < 0)
        return {};
    // No retry on EINTR: Linux has released the descriptor either way.
    if (::close(std::exchange(m_fd, -1)) != 0)
        return {errno, std::generic_category()};
    return {};
}

} // namespace files
