#include "hivefile_p.h"

#include "com/error.h"
#include "files/filedescriptor.h"
#include "files/wholefile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace registry {

namespace {

using detail::HiveData;
using detail::HiveKey;
using detail::HiveValue;

[[noreturn]] void Fail(std::string_view procedure, const std::string &what)
{
    throw com::Error(com::UnspecifiedError, com::Source("registry", "Store", procedure), what);
}

[[noreturn]] void FailErrno(std::string_view procedure, const std::string &what, int err)
{
    Fail(procedure, what + ": " + std::strerror(err));
}

[[noreturn]] void FailWrite(std::string_view procedure, const std::string &what)
{
    throw com::Error(CannotWriteError, com::Source("registry", "Store", procedure), what);
}

using files::FileDescriptor;

// The folder is private to the user, like the files in it.
void MakeFolder(const std::filesystem::path &folder, std::string_view procedure)
{
    std::filesystem::path partial;
    for (const auto &part : folder) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            FailWrite(procedure, "Cannot create the registry folder " + partial.string() + ": " + std::strerror(errno));
    }
}

// A lock on a file beside the hive, not on the hive itself: the hive's inode changes with every
// replace, so a lock taken on it would guard a file that no longer has the name.
class HiveLock {
public:
    HiveLock(const std::filesystem::path &lockFile, bool exclusive, std::string_view procedure)
        : m_fd(OpenLockFile(lockFile, procedure))
    {
        while (::flock(m_fd.Get(), exclusive ? LOCK_EX : LOCK_SH) != 0) {
            if (errno != EINTR) FailErrno(procedure, "Cannot lock " + lockFile.string(), errno);
        }
    }

private:
    // The store's own file: never made or opened through a link at its name, never waited on.
    static FileDescriptor OpenLockFile(const std::filesystem::path &lockFile, std::string_view procedure)
    {
        FileDescriptor fd;
        std::error_code error = files::OpenPlainFileForWriting(AT_FDCWD, lockFile, O_RDWR | O_CREAT, 0600, fd);
        if (error == std::errc::no_such_file_or_directory) { // the first use of this folder
            MakeFolder(lockFile.parent_path(), procedure);
            error = files::OpenPlainFileForWriting(AT_FDCWD, lockFile, O_RDWR | O_CREAT, 0600, fd);
        }
        if (error)
            FailWrite(procedure, "Cannot open the lock file " + lockFile.string() + ": " + error.message());
        return fd;
    }

    FileDescriptor m_fd; // closing it releases the lock
};

// A hive holds settings by the hundred, not more.
constexpr uint64_t kMaxHiveBytes = 64u << 20;

// nullopt when the hive has no file yet. The hive is the user's own settings, read as the desktop
// reads them: through a link (dotfile managers keep them as links) to the file at its end, and only
// a plain file there; a named pipe or a device is never waited on.
std::optional<std::string> ReadWhole(const std::filesystem::path &file, std::string_view procedure)
{
    std::string text;
    if (const auto ec = files::ReadPlainFile(file, kMaxHiveBytes, text, files::Links::Followed)) {
        if (ec == std::errc::no_such_file_or_directory) return std::nullopt;
        Fail(procedure, "Cannot read the registry hive " + file.string() + ": " + ec.message());
    }
    return text;
}

HiveData Load(const std::filesystem::path &file, std::string_view procedure)
{
    const auto text = ReadWhole(file, procedure);
    if (!text) return {};
    auto parsed = detail::Parse(*text);
    if (!parsed.data)
        Fail(procedure, "The registry hive " + file.string() + " is damaged (" + parsed.error +
                            "); it is left as it is");
    return std::move(*parsed.data);
}

// As many links one after another as the system itself follows.
constexpr int kMaxLinks = 40;

// The file that stands for the hive: the hive file itself, or, where a link stands at its name, the
// file (or the free name) at the end of the link, in its own folder. A write replaces that file,
// so the link stays and leads to the new hive.
std::filesystem::path HiveAtLinksEnd(const std::filesystem::path &hiveFile, std::string_view procedure)
{
    std::filesystem::path at = hiveFile;
    for (int links = 0; links <= kMaxLinks; ++links) {
        struct stat info {};
        if (::lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return at;
        std::error_code error;
        const std::filesystem::path target = std::filesystem::read_symlink(at, error);
        if (error)
            FailErrno(procedure, "Cannot read the link " + at.string(), error.value());
        at = target.is_absolute() ? target : at.parent_path() / target;
    }
    FailErrno(procedure, "Cannot follow the links at the registry hive " + hiveFile.string(), ELOOP);
}

// Only a writer that died before its rename leaves a temporary file; under the exclusive lock no
// other writer is at work, so every one found is such a leftover.
void Replace(const std::filesystem::path &hiveFile, const HiveData &data, Hive hive,
             const Store::Options &options, std::string_view procedure)
{
    const auto failure = files::ReplaceFile(HiveAtLinksEnd(hiveFile, procedure), detail::Serialise(data, hive),
                                            {.mode = 0600,
                                             .syncToDisk = options.syncToDisk,
                                             .removeLeftovers = true,
                                             .beforeReplace = options.beforeReplace});
    if (!failure)
        return;
    using Step = files::ReplaceFailure::Step;
    // The folder named is the one where the write fails: the one a link at the hive's name leads to.
    const std::string what =
        failure->step == Step::Create
            ? "Cannot create a temporary file in " + failure->file.string() + " for the registry hive " +
                  hiveFile.string()
        : failure->step == Step::Write ? "Cannot write " + failure->file.string()
                                       : "Cannot replace the registry hive " + hiveFile.string();
    FailWrite(procedure, what + ": " + std::strerror(failure->error.value()));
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
    // A hive the user keeps read-only (a store of dotfiles) still takes what it holds already.
    if (const HiveKey *k = data.Find(path)) {
        if (const HiveValue *v = k->Find(name); v && v->value == value) return;
    }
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

bool Store::Delete(Hive hive, std::string_view key, std::string_view name, const std::optional<Value> &onlyIf)
{
    const auto path = KeyPath(key, "Delete");
    const auto file = HiveFile(hive);
    HiveLock lock(LockFile(file), true, "Delete");
    auto data = Load(file, "Delete");
    HiveKey *k = data.FindToChange(path);
    const HiveValue *v = k ? k->Find(name) : nullptr;
    if (!v || (onlyIf && v->value != *onlyIf)) return false;
    k->Remove(name);
    data.RemoveIfEmpty(path);
    Replace(file, data, hive, m_options, "Delete");
    return true;
}

std::optional<Store::WriteProblem> Store::CheckWrite(Hive hive) const
{
    auto folder = HiveAtLinksEnd(HiveFile(hive), "CheckWrite").parent_path();
    // A file without a name, which goes with its descriptor; where the file system has none, the
    // folder's permissions and whether it is mounted read-only.
    const FileDescriptor file(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (file) return std::nullopt;
    int err = errno;
    if (err == EOPNOTSUPP || err == EISDIR || err == EINVAL)
        err = ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
    if (err == 0) return std::nullopt;
    return WriteProblem{std::move(folder), {err, std::generic_category()}};
}

Store::Stamp Store::ChangeStamp(Hive hive) const
{
    struct stat info {};
    if (::stat(HiveFile(hive).c_str(), &info) != 0)
        return {};
    const auto nanoseconds = [](const timespec &time) {
        return uint64_t(time.tv_sec) * 1'000'000'000u + uint64_t(time.tv_nsec);
    };
    return {uint64_t(info.st_dev), uint64_t(info.st_ino), uint64_t(info.st_size), nanoseconds(info.st_mtim),
            nanoseconds(info.st_ctim)};
}

std::optional<std::string> Store::Damage(Hive hive) const
{
    const auto file = HiveFile(hive);
    HiveLock lock(LockFile(file), false, "Damage");
    const auto text = ReadWhole(file, "Damage");
    if (!text) return std::nullopt;
    auto parsed = detail::Parse(*text);
    if (parsed.data) return std::nullopt;
    return std::move(parsed.error);
}

std::optional<std::filesystem::path> Store::SetAsideDamaged(Hive hive)
{
    const auto file = HiveFile(hive);
    HiveLock lock(LockFile(file), true, "SetAsideDamaged");
    const auto text = ReadWhole(file, "SetAsideDamaged");
    if (!text || detail::Parse(*text).data) return std::nullopt;
    // Set aside where it lies: a link at the hive's name stays, for the next write to make it anew.
    const auto damaged = HiveAtLinksEnd(file, "SetAsideDamaged");
    // Never over an earlier damaged file: each one may hold settings the user wants back.
    for (int attempt = 0;; ++attempt) {
        std::filesystem::path aside = damaged;
        aside += attempt == 0 ? std::string(".damaged") : ".damaged." + std::to_string(attempt);
        if (::renameat2(AT_FDCWD, damaged.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return aside;
        if (errno != EEXIST || attempt >= 999)
            FailErrno("SetAsideDamaged", "Cannot save the damaged registry hive " + file.string() + " as " + aside.string(),
                      errno);
    }
}

} // namespace registry
