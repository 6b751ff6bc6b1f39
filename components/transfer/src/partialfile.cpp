#include "partialfile_p.h"

#include "general_p.h"

#include "com/error.h"
#include "files/filedescriptor.h"
#include "files/wholefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace qvxTransfer {

PartialFile::PartialFile(std::string path) : m_path(std::move(path))
{
    m_gathered.reserve(kGather);
    // Never through a link: a link planted at the partial path would have another file cut and written.
    // Never into what is no file of its own either (a named pipe would take the bytes and wait, a
    // device swallow them), and without waiting to open it.
    files::FileDescriptor fd;
    if (const std::error_code error = files::OpenPlainFileForWriting(AT_FDCWD, m_path, O_RDWR | O_CREAT, 0666, fd))
        Fail("Cannot open", error);
    m_fd = fd.Release();
}

PartialFile::~PartialFile()
{
    if (m_fd < 0)
        return;
    // Left open only when a transfer failed: keep what can be kept for a later resume.
    try {
        WriteOut();
    } catch (const com::Error &) {
    }
    ::close(m_fd);
}

void PartialFile::CutAt(int64_t offset)
{
    WriteOut();
    // Only a longer file is cut: truncating a file just created makes some file systems (ext4)
    // write the whole file back when it is closed.
    struct stat info {};
    if (::fstat(m_fd, &info) != 0)
        Fail("Cannot cut", errno);
    if (info.st_size > offset && ::ftruncate(m_fd, offset) != 0)
        Fail("Cannot cut", errno);
    if (::lseek(m_fd, offset, SEEK_SET) < 0)
        Fail("Cannot position in", errno);
}

void PartialFile::MoveTo(int64_t offset)
{
    WriteOut();
    if (::lseek(m_fd, offset, SEEK_SET) < 0)
        Fail("Cannot position in", errno);
}

bool PartialFile::Holds(int64_t offset, std::span<const std::byte> bytes) const
{
    std::byte held[4096];
    while (!bytes.empty()) {
        const size_t want = std::min(bytes.size(), sizeof held);
        const ssize_t n = ::pread(m_fd, held, want, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            Fail("Cannot read", errno);
        if (n == 0 || std::memcmp(held, bytes.data(), static_cast<size_t>(n)) != 0)
            return false;
        bytes = bytes.subspan(static_cast<size_t>(n));
        offset += n;
    }
    return true;
}

void PartialFile::Write(std::span<const std::byte> bytes)
{
    if (m_gathered.size() + bytes.size() > kGather)
        WriteOut();
    if (bytes.size() >= kGather) {
        WriteAll(bytes);
        return;
    }
    m_gathered.insert(m_gathered.end(), bytes.begin(), bytes.end());
}

void PartialFile::WriteOut()
{
    WriteAll(m_gathered);
    m_gathered.clear();
}

void PartialFile::WriteAll(std::span<const std::byte> bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(m_fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail("Cannot write", errno);
        }
        bytes = bytes.subspan(static_cast<size_t>(n));
    }
}

void PartialFile::Flush()
{
    WriteOut();
    if (::fdatasync(m_fd) != 0)
        Fail("Cannot write", errno);
}

void PartialFile::Close()
{
    if (m_fd >= 0)
        WriteOut();
    const int fd = m_fd;
    m_fd = -1;
    if (fd >= 0 && ::close(fd) != 0)
        Fail("Cannot write", errno);
}

void PartialFile::Fail(const char *what, int error) const { Fail(what, std::error_code(error, std::generic_category())); }

void PartialFile::Fail(const char *what, const std::error_code &error) const
{
    // A file that cannot grow tells its caller that it takes room the disk does not have.
    throw com::Error(WriteFailureNumber(error), "", std::string(what) + " '" + m_path + "': " + error.message());
}

} // namespace qvxTransfer
