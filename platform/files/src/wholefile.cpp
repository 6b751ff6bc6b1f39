#include "files/wholefile.h"

#include "files/filedescriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

namespace {

std::error_code LastError() { return {errno, std::generic_category()}; }

std::error_code WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return LastError();
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return {};
}

std::filesystem::path FolderOf(const std::filesystem::path &path)
{
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

// Hidden, and named after the file, so that a leftover is recognised as this file's.
std::string TemporaryPrefix(const std::filesystem::path &path) { return "." + path.filename().string() + ".tmp."; }

std::string RandomSuffix()
{
    // Only needs to differ from a name another writer picks at the same moment; O_EXCL makes sure.
    std::random_device random;
    constexpr std::string_view digits = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 12; ++i)
        out += digits[random() & 15];
    return out;
}

void RemoveLeftovers(const std::filesystem::path &path)
{
    std::error_code ec;
    const std::string prefix = TemporaryPrefix(path);
    for (const auto &entry : std::filesystem::directory_iterator(FolderOf(path), ec)) {
        if (entry.path().filename().string().starts_with(prefix))
            std::filesystem::remove(entry.path(), ec);
    }
}

// The new file beside the old one; removed again unless it took the name.
class TemporaryFile {
public:
    ~TemporaryFile()
    {
        m_fd.Reset();
        if (!m_path.empty() && !m_kept)
            ::unlink(m_path.c_str());
    }

    std::error_code Create(const std::filesystem::path &target, mode_t mode)
    {
        for (int attempt = 0;; ++attempt) {
            const auto candidate = FolderOf(target) / (TemporaryPrefix(target) + RandomSuffix());
            m_fd.Reset(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
            if (m_fd) {
                m_path = candidate;
                return {};
            }
            if (errno != EEXIST || attempt == 10)
                return LastError();
        }
    }

    FileDescriptor &Descriptor() { return m_fd; }
    const std::filesystem::path &Path() const { return m_path; }
    void Keep() { m_kept = true; }

private:
    FileDescriptor m_fd;
    std::filesystem::path m_path;
    bool m_kept = false;
};

void SyncFolder(const std::filesystem::path &path)
{
    const FileDescriptor fd(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd)
        ::fsync(fd.Get()); // the rename is done; a folder that cannot sync loses nothing of it
}

} // namespace

std::error_code ReadWholeFile(const std::filesystem::path &path, std::string &text, int extraFlags)
{
    text.clear();
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | extraFlags));
    if (!fd)
        return LastError();
    struct stat info {};
    if (::fstat(fd.Get(), &info) == 0 && info.st_size > 0)
        text.reserve(static_cast<size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return LastError();
        }
        if (n == 0)
            return {};
        text.append(buffer, static_cast<size_t>(n));
    }
}

std::optional<ReplaceFailure> ReplaceFile(const std::filesystem::path &path, std::string_view content,
                                          const ReplaceOptions &options)
{
    using Step = ReplaceFailure::Step;
    if (options.removeLeftovers)
        RemoveLeftovers(path);
    TemporaryFile temp;
    if (auto ec = temp.Create(path, options.mode))
        return ReplaceFailure{Step::Create, ec, FolderOf(path)};
    auto &fd = temp.Descriptor();
    struct stat old {};
    if (options.keepPermissions && ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(fd.Get(), (old.st_mode & 0777) | S_IWUSR);
    auto ec = WriteAll(fd.Get(), content);
    if (!ec && options.syncToDisk && ::fsync(fd.Get()) != 0)
        ec = LastError();
    if (!ec)
        ec = fd.Close();
    if (ec)
        return ReplaceFailure{Step::Write, ec, temp.Path()};
    if (options.beforeReplace)
        options.beforeReplace();
    if (::rename(temp.Path().c_str(), path.c_str()) != 0)
        return ReplaceFailure{Step::Rename, LastError(), path};
    temp.Keep();
    if (options.syncToDisk)
        SyncFolder(path);
    return std::nullopt;
}

} // namespace files
