/*
 * Reads whole files and replaces them through POSIX file descriptors. A replace writes a hidden
 * temporary file beside the target, named after the target with a mark and a random hex suffix. A
 * filler callback fills it, it is optionally synced, and then it is renamed over the target; the
 * TemporaryFile guard unlinks it on every early return. The path forms open the parent folder,
 * call the folder-relative forms, and then turn the file named in a failure into a whole path.
 * Reading opens without blocking and refuses anything but a regular file, reporting those cases
 * through the NotPlainFile error category.
 */
#include "files/wholefile.h"

#include "files/filedescriptor.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace files {

namespace {

// Must run straight after the failing call, before anything else can overwrite errno.
std::error_code LastError() { return {errno, std::generic_category()}; }

// A bare name such as "save.dat" gives "." so that the file is replaced in the current folder, and
// "a/save.dat" gives "a".
std::filesystem::path FolderOf(const std::filesystem::path &path)
{
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

// TemporaryTarget parses names against these same three constants, so changing them stops
// leftovers with the old names from being recognised.
constexpr std::string_view kTemporaryMark = ".tmp.";
constexpr std::string_view kSuffixDigits = "0123456789abcdef";
constexpr size_t kSuffixLength = 12;

// Hidden, and named after the file, so that a leftover is recognised as this file's.
std::string TemporaryPrefix(const std::string &name) { return "." + name + std::string(kTemporaryMark); }

std::string RandomSuffix()
{
    // Only needs to differ from a name another writer picks at the same moment; O_EXCL makes sure.
    std::random_device random;
    constexpr std::string_view digits = kSuffixDigits;
    std::string out;
    for (size_t i = 0; i < kSuffixLength; ++i)
        out += digits[random() & 15];
    return out;
}

// The new file beside the old one; removed again unless it took the name.
class TemporaryFile {
public:
    // The folder descriptor is borrowed: the guard uses it for openat and unlinkat but never
    // closes it.
    explicit TemporaryFile(int folder) : m_folder(folder) {}
    ~TemporaryFile()
    {
        // The descriptor is closed in every case, and the name is unlinked only when Create
        // succeeded and Keep was never called, that is, when the rename did not happen.
        m_fd.Reset();
        if (!m_name.empty() && !m_kept)
            ::unlinkat(m_folder, m_name.c_str(), 0);
    }
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;

    std::error_code Create(const std::string &target, mode_t mode,
                           const std::function<std::error_code(const std::string &)> &beforeCreate)
    {
        // A name that already exists is retried with a fresh suffix, 11 tries in all, and any
        // other error ends at once. beforeCreate sees each candidate before it is opened, and an
        // error it returns is passed back without another try.
        for (int attempt = 0;; ++attempt) {
            const std::string candidate = TemporaryPrefix(target) + RandomSuffix();
            if (beforeCreate) {
                if (const std::error_code refused = beforeCreate(candidate))
                    return refused;
            }
            // O_EXCL makes the open fail with EEXIST rather than reuse a name another writer
            // already holds, and it does not follow a link standing at that name.
            m_fd.Reset(::openat(m_folder, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
            if (m_fd) {
                m_name = candidate;
                return {};
            }
            if (errno != EEXIST || attempt == 10)
                return LastError();
        }
    }

    FileDescriptor &Descriptor() { return m_fd; }
    const std::string &Name() const { return m_name; }
    void Keep() { m_kept = true; }

private:
    int m_folder;
    FileDescriptor m_fd;
    std::string m_name;
    bool m_kept = false;
};

// What fills the temporary file; a failure names its step and file itself.
using Filler = std::function<std::optional<ReplaceFailure>(int fd, const std::string &temporaryName)>;

std::optional<ReplaceFailure> ReplaceIn(int folder, const std::string &name, const Filler &fill,
                                        const ReplaceOptions &options)
{
    using Step = ReplaceFailure::Step;
    // Leftovers are cleared before the new temporary exists, so this writer's own file can never
    // be swept away.
    if (options.removeLeftovers)
        RemoveLeftovers(folder, name);
    TemporaryFile temp(folder);
    if (auto ec = temp.Create(name, options.mode, options.beforeCreate))
        return ReplaceFailure{Step::Create, ec, {}};
    auto &fd = temp.Descriptor();
    struct stat old {};
    // fstatat with flag 0 follows a link, so a linked target lends its permission bits. The
    // owner's write bit is always added, and options.mode stays in force when no regular file
    // stands there yet.
    if (options.keepPermissions && ::fstatat(folder, name.c_str(), &old, 0) == 0 && S_ISREG(old.st_mode))
        ::fchmod(fd.Get(), (old.st_mode & 0777) | S_IWUSR);
    // A filler failure is returned exactly as the filler built it, and the guard then removes the
    // temporary.
    if (auto failure = fill(fd.Get(), temp.Name()))
        return failure;
    std::error_code ec;
    // Syncing before the close and the rename means the data is on disk before the target's name
    // can point at it.
    if (options.syncToDisk && ::fsync(fd.Get()) != 0)
        ec = LastError();
    // The result of the close is checked too, because a write error can first come to light when
    // the descriptor is closed.
    if (!ec)
        ec = fd.Close();
    if (ec)
        return ReplaceFailure{Step::Write, ec, temp.Name()};
    if (options.beforeReplace)
        options.beforeReplace();
    // Both names are in the same folder, so the rename replaces the target in one step. If it
    // fails, the old file is left as it was and the guard removes the temporary.
    if (::renameat(folder, temp.Name().c_str(), folder, name.c_str()) != 0)
        return ReplaceFailure{Step::Rename, LastError(), name};
    // After the rename the temporary's name is the target's, so the guard must not unlink it.
    temp.Keep();
    if (options.syncToDisk) {
        // The rename is done; a folder that cannot sync loses nothing of it.
        const FileDescriptor synced(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        // Syncing the folder makes the new entry itself durable.
        if (synced)
            ::fsync(synced.Get());
    }
    return std::nullopt;
}

Filler Content(std::string_view content)
{
    // The lambda captures the view and not the bytes, so the content must live until ReplaceIn
    // returns, as it does in ReplaceFile and ReplaceFileAt.
    return [content](int fd, const std::string &temporaryName) -> std::optional<ReplaceFailure> {
        if (auto ec = WriteAll(fd, content))
            return ReplaceFailure{ReplaceFailure::Step::Write, ec, temporaryName};
        return std::nullopt;
    };
}

// The rest of the file into text; more than maxBytes is TooLarge.
std::error_code ReadAll(int fd, uint64_t maxBytes, std::string &text)
{
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_size > 0)
        text.reserve(static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(info.st_size), maxBytes)));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return LastError();
        }
        if (n == 0)
            return {};
        // Comparing n with the room that is left avoids the overflow that text.size() + n could
        // reach. With maxBytes 100, 90 bytes held and n of 20, 20 > 10 gives TooLarge, and text
        // keeps the 90 bytes.
        if (static_cast<uint64_t>(n) > maxBytes - text.size())
            return NotPlainFile::TooLarge;
        text.append(buffer, static_cast<size_t>(n));
    }
}

class NotPlainFileErrors : public std::error_category {
public:
    const char *name() const noexcept override { return "files::NotPlainFile"; }
    std::string message(int reason) const override
    {
        switch (static_cast<NotPlainFile>(reason)) {
        case NotPlainFile::Link: return "It is a link, and a link is not followed.";
        case NotPlainFile::Special: return "It is not a plain file, but a folder, a named pipe or a device.";
        case NotPlainFile::TooLarge: return "It is larger than a file of its kind can be.";
        }
        // Reached for values outside the enum.
        return "It is not a plain file.";
    }
};

// The path forms work in the folder that the path names; failures name whole paths.
std::optional<ReplaceFailure> ReplaceAtPath(const std::filesystem::path &path, const Filler &fill,
                                            const ReplaceOptions &options)
{
    const std::filesystem::path folder = FolderOf(path);
    // A folder the writer may write in but not list is written in all the same.
    const FileDescriptor fd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fd)
        return ReplaceFailure{ReplaceFailure::Step::Create, LastError(), folder};
    auto failure = ReplaceIn(fd.Get(), path.filename().string(), fill, options);
    if (failure) {
        // ReplaceIn's Create failures carry an empty file and become the folder. Write failures
        // carry the bare temporary name, which is joined to the folder. Rename failures become the
        // whole target path. Read failures already carry the whole source path.
        switch (failure->step) {
        case ReplaceFailure::Step::Create: failure->file = folder; break;
        case ReplaceFailure::Step::Write: failure->file = folder / failure->file; break;
        case ReplaceFailure::Step::Rename: failure->file = path; break;
        case ReplaceFailure::Step::Read: break;
        }
    }
    return failure;
}

} // namespace

std::optional<std::string> TemporaryTarget(std::string_view name)
{
    // The smallest name is a dot, one character of name, the five-character mark and the 12-digit
    // suffix, 19 in all. For example, ".save.dat.tmp.0123456789ab" gives "save.dat".
    const size_t least = 1 + 1 + kTemporaryMark.size() + kSuffixLength;
    if (name.size() < least || name[0] != '.')
        return std::nullopt;
    const std::string_view suffix = name.substr(name.size() - kSuffixLength);
    const std::string_view mark = name.substr(name.size() - kSuffixLength - kTemporaryMark.size(), kTemporaryMark.size());
    if (mark != kTemporaryMark || suffix.find_first_not_of(kSuffixDigits) != std::string_view::npos)
        return std::nullopt;
    return std::string(name.substr(1, name.size() - kSuffixLength - kTemporaryMark.size() - 1));
}

// write may take only part of the bytes, so the loop goes on from where it stopped. A zero return
// with bytes still left is reported as a full device, so the loop cannot spin forever.
std::error_code WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return LastError();
        if (n == 0)
            return std::make_error_code(std::errc::no_space_on_device);
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return {};
}

FileDescriptor OpenUnnamedAt(int folder, int flags, mode_t mode)
{
    // O_TMPFILE makes a file with no name in `folder`, and the flags must give it a write access
    // mode.
    return FileDescriptor(::openat(folder, ".", O_TMPFILE | flags | O_CLOEXEC, mode));
}

// These are the errors by which open says that the kernel or the file system does not support
// O_TMPFILE.
bool NoUnnamedFiles(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// Returns 0 on success and -1 with errno set otherwise.
int NameUnnamedAt(int file, int folder, const char *name)
{
    // From its handle where the kernel lets the one who opened it do so (Linux 6.10 on, or with the
    // right to read any folder); else through its entry in /proc.
    if (::linkat(file, "", folder, name, AT_EMPTY_PATH) == 0)
        return 0;
    // The name is taken, so a retry through /proc would meet the same name.
    if (errno == EEXIST)
        return -1;
    const std::string self = "/proc/self/fd/" + std::to_string(file);
    // AT_SYMLINK_FOLLOW links the file that the /proc entry stands for, not the entry itself.
    return ::linkat(AT_FDCWD, self.c_str(), folder, name, AT_SYMLINK_FOLLOW);
}

std::vector<std::string> NamesAt(int folder)
{
    std::vector<std::string> names;
    // Opening "." gives a descriptor of its own, so that closedir does not close the caller's
    // folder descriptor. An unreadable folder gives an empty list, and the list includes "." and
    // "..".
    const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0)
        return names;
    DIR *dir = ::fdopendir(listed);
    if (!dir) {
        ::close(listed);
        return names;
    }
    while (const dirent *entry = ::readdir(dir))
        names.emplace_back(entry->d_name);
    ::closedir(dir);
    return names;
}

void RemoveLeftovers(int folder, const std::string &name)
{
    // Exactly the names a writer makes, and only files: a name that merely starts like one, or a
    // link, is someone else's.
    for (const std::string &item : NamesAt(folder)) {
        struct stat info {};
        // Unlink errors are ignored, so a leftover that cannot be removed is left standing.
        if (TemporaryTarget(item) == name && ::fstatat(folder, item.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode))
            ::unlinkat(folder, item.c_str(), 0);
    }
}

std::error_code ReadWholeFile(const std::filesystem::path &path, std::string &text, int extraFlags)
{
    return ReadWholeFileAt(AT_FDCWD, path.string(), text, extraFlags);
}

std::error_code ReadWholeFileAt(int folder, const std::string &name, std::string &text, int extraFlags)
{
    text.clear();
    // O_NONBLOCK lets a named pipe open at once instead of waiting for a writer, and the fstat
    // that follows then refuses it. extraFlags lets the caller add flags such as O_NOFOLLOW.
    const FileDescriptor fd(::openat(folder, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | extraFlags));
    if (!fd)
        return errno == ENXIO ? NotPlainFile::Special : LastError(); // ENXIO: a socket
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0)
        return LastError();
    if (S_ISDIR(info.st_mode))
        return std::make_error_code(std::errc::is_a_directory);
    if (!S_ISREG(info.st_mode))
        return NotPlainFile::Special;
    // A limit of UINT64_MAX means ReadAll's size check can never trip.
    return ReadAll(fd.Get(), UINT64_MAX, text);
}

const std::error_category &NotPlainFileCategory()
{
    static const NotPlainFileErrors category;
    return category;
}

std::error_code make_error_code(NotPlainFile reason) { return {static_cast<int>(reason), NotPlainFileCategory()}; }

namespace {

// The regular file at `name` of at most `maxBytes`, opened with `flags` without waiting on what
// stands there: opening a named pipe would wait for its other end, and a device may never answer.
std::error_code OpenRegularAt(int folder, const std::string &name, int flags, mode_t mode, Links links,
                              uint64_t maxBytes, FileDescriptor &fd)
{
    // O_NOFOLLOW makes openat fail with ELOOP when the last part of the name is a link, and that
    // failure is reported as Link.
    const int noFollow = links == Links::NotFollowed ? O_NOFOLLOW : 0;
    FileDescriptor opened(::openat(folder, name.c_str(), flags | noFollow | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode));
    if (!opened) {
        if (errno == ELOOP && links == Links::NotFollowed)
            return NotPlainFile::Link;
        // EISDIR comes from asking to open a folder for writing.
        return errno == ENXIO || errno == EISDIR ? NotPlainFile::Special : LastError(); // a socket, a folder
    }
    struct stat info {};
    if (::fstat(opened.Get(), &info) != 0)
        return LastError();
    if (!S_ISREG(info.st_mode))
        return NotPlainFile::Special;
    // The size is checked before any reading, and ReadAll checks it again as it reads, because the
    // file can grow in between.
    if (static_cast<uint64_t>(info.st_size) > maxBytes)
        return NotPlainFile::TooLarge;
    // fd is assigned only on success, so on failure the caller's descriptor is left untouched.
    fd = std::move(opened);
    return {};
}

} // namespace

std::error_code OpenPlainFileAt(int folder, const std::string &name, uint64_t maxBytes, FileDescriptor &fd,
                                Links links)
{
    return OpenRegularAt(folder, name, O_RDONLY, 0, links, maxBytes, fd);
}

std::error_code ReadPlainFileAt(int folder, const std::string &name, uint64_t maxBytes, std::string &text,
                                Links links)
{
    text.clear();
    FileDescriptor fd;
    if (const std::error_code error = OpenPlainFileAt(folder, name, maxBytes, fd, links))
        return error;
    return ReadAll(fd.Get(), maxBytes, text);
}

std::error_code ReadPlainFile(const std::filesystem::path &path, uint64_t maxBytes, std::string &text, Links links)
{
    return ReadPlainFileAt(AT_FDCWD, path.string(), maxBytes, text, links);
}

std::error_code OpenPlainFileForWriting(int folder, const std::string &name, int flags, mode_t mode,
                                        FileDescriptor &fd)
{
    // Writing never follows a link and sets no size limit. The caller's flags decide between
    // creating, truncating and appending.
    return OpenRegularAt(folder, name, flags, mode, Links::NotFollowed, UINT64_MAX, fd);
}

std::optional<ReplaceFailure> ReplaceFile(const std::filesystem::path &path, std::string_view content,
                                          const ReplaceOptions &options)
{
    return ReplaceAtPath(path, Content(content), options);
}

std::optional<ReplaceFailure> ReplaceFileAt(int folder, const std::string &name, std::string_view content,
                                            const ReplaceOptions &options)
{
    return ReplaceIn(folder, name, Content(content), options);
}

std::optional<ReplaceFailure> ReplaceFileAtWith(int folder, const std::string &name, const ContentWriter &write,
                                                const ReplaceOptions &options)
{
    return ReplaceIn(
        folder, name,
        [&write](int fd, const std::string &temporaryName) -> std::optional<ReplaceFailure> {
            if (const std::error_code ec = write(fd))
                return ReplaceFailure{ReplaceFailure::Step::Write, ec, temporaryName};
            return std::nullopt;
        },
        options);
}

std::optional<ReplaceFailure> ReplaceFileWithCopy(const std::filesystem::path &path,
                                                  const std::filesystem::path &source, const ReplaceOptions &options)
{
    using Step = ReplaceFailure::Step;
    FileDescriptor from;
    // The source is opened before the target's folder is touched, so an unreadable source leaves
    // no temporary behind. With plainSource, anything but a regular file is refused.
    if (options.plainSource) {
        if (const std::error_code error = OpenPlainFileAt(AT_FDCWD, source.string(), UINT64_MAX, from))
            return ReplaceFailure{Step::Read, error, source};
    } else if (from.Reset(::open(source.c_str(), O_RDONLY | O_CLOEXEC)); !from) {
        return ReplaceFailure{Step::Read, LastError(), source};
    }
    return ReplaceAtPath(
        path,
        [&](int fd, const std::string &temporaryName) -> std::optional<ReplaceFailure> {
            // One buffer of 1 MiB is used for the whole copy.
            std::vector<char> buffer(1 << 20);
            for (;;) {
                const ssize_t n = ::read(from.Get(), buffer.data(), buffer.size());
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0)
                    return ReplaceFailure{Step::Read, LastError(), source};
                if (n == 0)
                    return std::nullopt;
                if (auto ec = WriteAll(fd, std::string_view(buffer.data(), static_cast<size_t>(n))))
                    return ReplaceFailure{Step::Write, ec, temporaryName};
            }
        },
        options);
}

} // namespace files
