// An open file descriptor, closed when its owner goes.
#pragma once

#include <system_error>
#include <utility>

namespace files {

class FileDescriptor {
public:
    // Takes fd as it is; a negative one holds nothing (an open() that failed leaves errno untouched).
    explicit FileDescriptor(int fd = -1) noexcept : m_fd(fd) {}
    ~FileDescriptor() { Reset(); }
    FileDescriptor(FileDescriptor &&other) noexcept : m_fd(other.Release()) {}
    FileDescriptor &operator=(FileDescriptor &&other) noexcept
    {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;

    int Get() const noexcept { return m_fd; }
    explicit operator bool() const noexcept { return m_fd >= 0; }
    int Release() noexcept { return std::exchange(m_fd, -1); }
    // Closes the one held (its error unseen) and holds fd.
    void Reset(int fd = -1) noexcept;
    // Closes the one held; the error of close(), which on some file systems is the first word of a
    // failed write.
    std::error_code Close() noexcept;

private:
    int m_fd;
};

} // namespace files
