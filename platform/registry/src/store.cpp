#include "hivefile_p.h"

#include "com/error.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace registry {

namespace {

using detail::HiveData;

[[noreturn]] void Fail(std::string_view procedure, const std::string &what)
{
    throw com::Error(com::UnspecifiedError, com::Source("registry", "Store", procedure), what);
}

[[noreturn]] void FailErrno(std::string_view procedure, const std::string &what, int err)
{
    Fail(procedure, what + ": " + std::strerror(err));
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    ~FileDescriptor() { Reset(); }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int Get() const { return m_fd; }
    void Reset()
    {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

// The folder is private to the user, like the files in it.
void MakeFolder(const std::filesystem::path &folder, std::string_view procedure)
{
    std::filesystem::path partial;
    for (const auto &part : folder) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            FailErrno(procedure, "Cannot create the registry folder " + partial.string(), errno);
    }
}

// A lock on a file beside the hive, not on the hive itself: the hive's inode changes with every
// replace, so a lock taken on it would guard a file that no longer has the name.
class HiveLock {
public:
    HiveLock(const std::filesystem::path &lockFile, bool exclusive, std::string_view procedure)
        : m_fd(OpenLockFile(lockFile, procedure))
    {
        if (m_fd.Get() < 0) FailErrno(procedure, "Cannot open the lock file " + lockFile.string(), errno);
        while (::flock(m_fd.Get(), exclusive ? LOCK_EX : LOCK_SH) != 0) {
            if (errno != EINTR) FailErrno(procedure, "Cannot lock " + lockFile.string(), errno);
        }
    }

private:
    static int OpenLockFile(const std::filesystem::path &lockFile, std::string_view procedure)
    {
        int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0 && errno == ENOENT) { // the first use of this folder
            MakeFolder(lockFile.parent_path(), procedure);
            fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        }
        return fd;
    }

    FileDescriptor m_fd; // closing it releases the lock
};

std::string ReadWhole(const std::filesystem::path &file, std::string_view procedure)
{
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) {
        if (errno == ENOENT) return {};
        FailErrno(procedure, "Cannot open the registry hive " + file.string(), errno);
    }
    std::string text;
    char buf[16384];
    for (;;) {
        ssize_t n = ::read(fd.Get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            FailErrno(procedure, "Cannot read the registry hive " + file.string(), errno);
        }
        if (n == 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    return text;
}

HiveData Load(const std::filesystem::path &file, std::string_view procedure)
{
    auto parsed = detail::Parse(ReadWhole(file, procedure));
    if (!parsed.data)
        Fail(procedure, "The registry hive " + file.string() + " is damaged (" + parsed.error +
                            "); it is left as it is");
    return std::move(*parsed.data);
}

void WriteAll(int fd, std::string_view text, const std::filesystem::path &file, std::string_view procedure)
{
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            FailErrno(procedure, "Cannot write " + file.string(), errno);
        }
        text.remove_prefix(static_cast<size_t>(n));
    }
}

std::string TempPrefix(const std::filesystem::path &hiveFile) { return hiveFile.filename().string() + ".tmp."; }

// Only a writer that died before its rename leaves a temporary file; under the exclusive lock no
// other writer is at work, so every one found is such a leftover.
void RemoveLeftovers(const std::filesystem::path &hiveFile)
{
    std::error_code ec;
    const std::string prefix = TempPrefix(hiveFile);
    for (const auto &entry : std::filesystem::directory_iterator(hiveFile.parent_path(), ec)) {
        if (entry.path().filename().string().rfind(prefix, 0) == 0) std::filesystem::remove(entry.path(), ec);
    }
}

void Replace(const std::filesystem::path &hiveFile, const HiveData &data, Hive hive,
             const Store::Options &options, std::string_view procedure)
{
    RemoveLeftovers(hiveFile);
    std::string temp = (hiveFile.parent_path() / TempPrefix(hiveFile)).string() + "XXXXXX";
    FileDescriptor fd(::mkostemp(temp.data(), O_CLOEXEC)); // mode 0600
    if (fd.Get() < 0) FailErrno(procedure, "Cannot create a temporary file beside " + hiveFile.string(), errno);
    try {
        WriteAll(fd.Get(), detail::Serialise(data, hive), temp, procedure);
        if (options.syncToDisk && ::fsync(fd.Get()) != 0) FailErrno(procedure, "Cannot flush " + temp, errno);
        fd.Reset();
        if (options.beforeReplace) options.beforeReplace();
        if (::rename(temp.c_str(), hiveFile.c_str()) != 0)
            FailErrno(procedure, "Cannot replace the registry hive " + hiveFile.string(), errno);
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    if (options.syncToDisk) {
        FileDescriptor dir(::open(hiveFile.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir.Get() >= 0) ::fsync(dir.Get());
    }
}

std::string KeyPath(std::string_view key, std::string_view procedure)
{
    std::string reason;
    auto path = detail::NormaliseKeyPath(key, &reason);
    if (!path) Fail(procedure, "Invalid registry key \"" + std::string(key) + "\": " + reason);
    return *path;
}

std::filesystem::path LockFile(const std::filesystem::path &hiveFile)
{
    auto lock = hiveFile;
    lock.replace_extension(".lock");
    return lock;
}

} // namespace

std::string_view HiveName(Hive hive)
{
    return hive == Hive::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

ValueType TypeOf(const Value &value)
{
    return std::holds_alternative<std::string>(value) ? ValueType::String : ValueType::DWord;
}

std::filesystem::path DefaultFolder()
{
    if (const char *home = std::getenv("KESTRUNE_HOME"); home && *home) return home;
    if (const char *config = std::getenv("XDG_CONFIG_HOME"); config && *config)
        return std::filesystem::path(config) / "kestrune";
    const char *home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : ".") / ".config" / "kestrune";
}

Store::Store(std::filesystem::path folder) : Store(std::move(folder), Options{}) {}

Store::Store(std::filesystem::path folder, Options options) : m_folder(std::move(folder)), m_options(std::move(options))
{
}

std::filesystem::path Store::HiveFile(Hive hive) const
{
    return m_folder / (std::string(HiveName(hive)) + ".reg");
}

bool Store::KeyExists(Hive hive, std::string_view key) const
{
    const auto path = KeyPath(key, "KeyExists");
    const auto file = HiveFile(hive);
    HiveLock lock(LockFile(file), false, "KeyExists");
    return Load(file, "KeyExists").Find(path) != nullptr;
}

std::optional<Value> Store::Read(Hive hive, std::string_view key, std::string_view name) const
{
    const auto path = KeyPath(key, "Read");
    const auto file = HiveFile(hive);
    HiveLock lock(LockFile(file), false, "Read");
    const auto data = Load(file, "Read");
    const auto *k = data.Find(path);
    const auto *v = k ? k->Find(name) : nullptr;
    if (!v) return std::nullopt;
    return v->value;
}

void Store::CreateKey(Hive hive, std::string_view key)
{
    const auto path = KeyPath(key, "CreateKey");
    const auto file = HiveFile(hive);
    HiveLock lock(LockFile(file), true, "CreateKey");
    auto data = Load(file, "CreateKey");
    if (data.Find(path)) return;
    data.Ensure(path);
    Replace(file, data, hive, m_options, "CreateKey");
}

void Store::Write(Hive hive, std::string_view key, std::string_view name, const Value &value)
{
    const auto path = KeyPath(key, "Write");
    const auto file = HiveFile(hive);
    HiveLock lock(LockFile(file), true, "Write");
    auto data = Load(file, "Write");
    data.Ensure(path).Set(name, value);
    Replace(file, data, hive, m_options, "Write");
}

bool Store::WriteIfMissing(Hive hive, std::string_view key, std::string_view name, const Value &value)
{
    const auto path = KeyPath(key, "WriteIfMissing");
    const auto file = HiveFile(hive);
    HiveLock lock(LockFile(file), true, "WriteIfMissing");
    auto data = Load(file, "WriteIfMissing");
    auto &k = data.Ensure(path);
    if (k.Find(name)) return false;
    k.Set(name, value);
    Replace(file, data, hive, m_options, "WriteIfMissing");
    return true;
}

} // namespace registry
