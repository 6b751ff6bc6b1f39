/*
 * Reads and writes whole data files, packing and unpacking them through the codec library, and
 * turns failed file calls into com::Error numbers. A write packs the text, takes an exclusive
 * flock on the file's folder, clears leftover temporary files while it holds that lock, and then
 * has files::ReplaceFile swap the new content in. The lock lasts until the write returns. A read
 * undoes the packing in reverse order: decrypt, then decompress.
 */
#include "general_p.h"

#include "errors_p.h"

#include "codec/codec.h"
#include "files/filedescriptor.h"
#include "files/wholefile.h"
#include "kstData/store.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

namespace kstData {

namespace {

constexpr std::string_view Module = "basGeneral";

constexpr int32_t FileNotFoundError = static_cast<int32_t>(0x80070002u);
constexpr int32_t AccessDeniedError = static_cast<int32_t>(0x80070005u);
constexpr int32_t DiskFullError = static_cast<int32_t>(0x80070070u);

// Raises com::Error with a number chosen from the errno and a description of what, a colon and the
// code's message; the source is left empty.
[[noreturn]] void ThrowErrno(const std::error_code &ec, const std::string &what)
{
    int32_t number = com::UnspecifiedError;
    // A code of any other category switches on 0, reaches the default and stays UnspecifiedError,
    // whatever its value.
    switch (ec.category() == std::generic_category() ? ec.value() : 0) {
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
    throw com::Error(number, {}, what + ": " + ec.message());
}

// Writers of data files in one folder take turns: while one holds the folder's lock no other writer
// is at work, so the temporary files it finds beside its file are those of writers that died.
files::FileDescriptor LockFolderOf(const std::string &path)
{
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // A bare file name has an empty parent, so the current folder is opened and locked.
    files::FileDescriptor fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Retries only a lock call cut short by a signal. Any other failure resets fd, so the caller
    // gets either a locked folder or an empty descriptor.
    while (fd && ::flock(fd.Get(), LOCK_EX) != 0) {
        if (errno != EINTR)
            fd.Reset();
    }
    return fd;
}

std::string NameOf(const std::string &path) { return std::filesystem::path(path).filename().string(); }

// True when path names a regular file (a folder or nothing at all is no data file).
bool DataFileExists(const std::string &path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

} // namespace

std::string ReadTextFile(const std::string &path, bool decrypt, bool decompress,
                         const std::shared_ptr<codec::KeySource> &keys)
{
    return Guarded(Module, "ReadTextFile", [&] {
        std::string text;
        if (const auto ec = files::ReadPlainFile(path, Store::kMaxDataFileBytes, text))
            ThrowErrno(ec, "Cannot read " + path);
        try {
            if (decrypt)
                text = codec::Encryptor(keys).Decrypt(text, 0);
            if (decompress)
                text = codec::Compressor().Decompress(text);
        } catch (const com::Error &e) {
            // Keeps the codec's number and source and puts the path into the description.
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
        // Packing runs compress then encrypt, the reverse of ReadTextFile. text is re-pointed at
        // packed, which owns each result, so packed must live until the write is done.
        if (compress)
            text = packed = codec::Compressor().Compress(text);
        if (encrypt)
            text = packed = codec::Encryptor(keys).Encrypt(text, 0);

        // The old file's permissions are kept, less its read-only state: writing replaces a
        // read-only file as it replaces any other.
        const files::FileDescriptor folderLock = LockFolderOf(path);
        // Without the lock, leftovers stay: the temporary files could then belong to writers still
        // at work.
        if (folderLock)
            files::RemoveLeftovers(folderLock.Get(), NameOf(path));
        const auto failure =
            files::ReplaceFile(path, text, {.keepPermissions = true, .beforeReplace = beforeReplace});
        if (failure) {
            using Step = files::ReplaceFailure::Step;
            // The description names the step that failed, then the file the failure reports.
            const std::string what = failure->step == Step::Create   ? "Cannot create a file in "
                                     : failure->step == Step::Write  ? "Cannot write "
                                                                     : "Cannot replace ";
            ThrowErrno(failure->error, what + failure->file.string());
        }
        return true;
    });
}

void TakeBackLeftovers(const std::string &path)
{
    if (path.empty())
        return;
    if (const files::FileDescriptor folderLock = LockFolderOf(path))
        files::RemoveLeftovers(folderLock.Get(), NameOf(path));
}

bool AnythingAt(const std::string &path)
{
    std::error_code ec;
    // symlink_status does not follow a link, so a link to nothing still counts; an error gives
    // false.
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

bool DeleteTextFile(const std::string &path)
{
    // Only a regular file is unlinked. A path that names none returns true at once, and a file
    // gone before unlink (ENOENT) counts as removed.
    if (DataFileExists(path) && ::unlink(path.c_str()) != 0 && errno != ENOENT)
        ThrowErrno({errno, std::generic_category()}, "Cannot delete " + path);
    return true;
}

std::string FixNulls(const std::optional<std::string> &value, std::string_view defaultValue)
{
    return value && !value->empty() ? *value : std::string(defaultValue);
}

} // namespace kstData
