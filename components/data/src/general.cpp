#include "general_p.h"

#include "errors_p.h"

#include "codec/codec.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kstData {

namespace {

constexpr std::string_view Module = "basGeneral";

constexpr int32_t FileNotFoundError = static_cast<int32_t>(0x80070002u);
constexpr int32_t AccessDeniedError = static_cast<int32_t>(0x80070005u);
constexpr int32_t DiskFullError = static_cast<int32_t>(0x80070070u);

[[noreturn]] void ThrowErrno(int err, const std::string &what)
{
    int32_t number = com::UnspecifiedError;
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        number = FileNotFoundError;
        break;
    case EACCES:
    case EPERM:
    case EROFS:
        number = AccessDeniedError;
        break;
    case ENOSPC:
    case EDQUOT:
        number = DiskFullError;
        break;
    default:
        break;
    }
    throw com::Error(number, {}, what + ": " + std::strerror(err));
}

// A file descriptor closed on every path.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

void WriteAll(int fd, std::string_view bytes, const std::string &path)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowErrno(errno, "Cannot write " + path);
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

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

// The new file beside the old one; removed again unless it was renamed into place.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::filesystem::path &target)
    {
        const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
        for (int attempt = 0;; ++attempt) {
            m_path = folder / ("." + target.filename().string() + ".tmp-" + RandomSuffix());
            m_fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (m_fd >= 0)
                return;
            if (errno != EEXIST || attempt == 10)
                ThrowErrno(errno, "Cannot create a file in " + folder.string());
        }
    }
    ~TemporaryFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_kept)
            ::unlink(m_path.c_str());
    }
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;

    int Descriptor() const { return m_fd; }
    const std::filesystem::path &Path() const { return m_path; }
    void Close()
    {
        if (::close(std::exchange(m_fd, -1)) != 0)
            ThrowErrno(errno, "Cannot write " + m_path.string());
    }
    void Keep() { m_kept = true; }

private:
    std::filesystem::path m_path;
    int m_fd = -1;
    bool m_kept = false;
};

void SyncFolder(const std::filesystem::path &target)
{
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Get() >= 0)
        ::fsync(fd.Get()); // the rename is done; a folder that cannot sync loses nothing of it
}

} // namespace

std::string ReadTextFile(const std::string &path, bool decrypt, bool decompress,
                         const std::shared_ptr<codec::KeySource> &keys)
{
    return Guarded(Module, "ReadTextFile", [&] {
        std::string text;
        {
            Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
            if (fd.Get() < 0)
                ThrowErrno(errno, "Cannot open " + path);
            struct stat info{};
            if (::fstat(fd.Get(), &info) == 0 && info.st_size > 0)
                text.reserve(static_cast<size_t>(info.st_size));
            char buffer[65536];
            for (;;) {
                const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
                if (n < 0) {
                    if (errno == EINTR)
                        continue;
                    ThrowErrno(errno, "Cannot read " + path);
                }
                if (n == 0)
                    break;
                text.append(buffer, static_cast<size_t>(n));
            }
        }
        try {
            if (decrypt)
                text = codec::Encryptor(keys).Decrypt(text, 0);
            if (decompress)
                text = codec::Compressor().Decompress(text);
        } catch (const com::Error &e) {
            throw com::Error(e.Number(), e.Source(), "The data file " + path + " cannot be read: " + e.Description());
        }
        return text;
    });
}

bool WriteTextFile(const std::string &path, std::string_view text, bool encrypt, bool compress,
                   const std::shared_ptr<codec::KeySource> &keys, const std::function<void()> &beforeReplace)
{
    return Guarded(Module, "WriteTextFile", [&] {
        std::string packed;
        if (compress)
            text = packed = codec::Compressor().Compress(text);
        if (encrypt)
            text = packed = codec::Encryptor(keys).Encrypt(text, 0);

        const std::filesystem::path target(path);
        TemporaryFile temp(target);
        // Keep the old file's permissions, less its read-only state: writing replaces a
        // read-only file as it replaces any other.
        struct stat old{};
        if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode))
            ::fchmod(temp.Descriptor(), (old.st_mode & 0777) | S_IWUSR);
        WriteAll(temp.Descriptor(), text, temp.Path().string());
        if (::fsync(temp.Descriptor()) != 0)
            ThrowErrno(errno, "Cannot write " + temp.Path().string());
        temp.Close();
        if (beforeReplace)
            beforeReplace();
        if (::rename(temp.Path().c_str(), path.c_str()) != 0)
            ThrowErrno(errno, "Cannot replace " + path);
        temp.Keep();
        SyncFolder(target);
        return true;
    });
}

bool DataFileExists(const std::string &path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

bool DeleteTextFile(const std::string &path)
{
    if (DataFileExists(path) && ::unlink(path.c_str()) != 0 && errno != ENOENT)
        ThrowErrno(errno, "Cannot delete " + path);
    return true;
}

std::string FixNulls(const std::optional<std::string> &value, std::string_view defaultValue)
{
    return value && !value->empty() ? *value : std::string(defaultValue);
}

} // namespace kstData
