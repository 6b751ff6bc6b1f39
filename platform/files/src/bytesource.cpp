/*
 * Reads bytes from memory or from a regular file through one Read(offset, span) call that either
 * fills the whole span or fails, then uses that call to choose a version reader by the file's
 * first bytes. FileSource keeps the descriptor and the size seen at Open, and closes the
 * descriptor when destroyed.
 */
#include "files/version.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

bool MemorySource::Read(uint64_t offset, std::span<uint8_t> out) const
{
    // The test subtracts rather than adding offset and size, so a huge offset cannot wrap around
    // and pass.
    if (offset > m_bytes.size() || out.size() > m_bytes.size() - offset)
        return false;
    // An empty span is skipped so that memcpy never gets the possibly null data pointer of an
    // empty buffer.
    if (!out.empty())
        std::memcpy(out.data(), m_bytes.data() + offset, out.size());
    return true;
}

std::unique_ptr<FileSource> FileSource::Open(const std::string &path)
{
    // O_NONBLOCK so that opening a FIFO cannot hang; only regular files are read.
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return nullptr;
    struct stat info {};
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(descriptor);
        return nullptr;
    }
    return std::unique_ptr<FileSource>(new FileSource(descriptor, static_cast<uint64_t>(info.st_size)));
}

FileSource::~FileSource() { ::close(m_descriptor); }

bool FileSource::Read(uint64_t offset, std::span<uint8_t> out) const
{
    if (offset > m_size || out.size() > m_size - offset)
        return false;
    size_t done = 0;
    while (done < out.size()) {
        ssize_t got = ::pread(m_descriptor, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        // A zero return means end of file, as when the file shrank after Open; the read then fails
        // instead of looping forever.
        if (got <= 0)
            return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

std::string FileVersion(const std::string &linuxPath)
{
    auto source = FileSource::Open(linuxPath);
    if (!source)
        return {};
    uint8_t magic[4] = {};
    if (!source->Read(0, magic))
        return {};
    if (magic[0] == 'M' && magic[1] == 'Z')
        return ReadPeVersion(*source);
    if (magic[0] == 0x7F && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F')
    {
        std::string version = ReadElfPackageVersion(*source);
        return version.empty() ? ReadElfModuleVersion(*source) : version;
    }
    return {};
}

} // namespace files
