// A file read whole, and a file replaced whole and atomically: the new content goes to a temporary
// file in the same folder, is flushed to disk, renamed over the old name, and the folder is flushed,
// so the old file stays whole until the new one is complete. Failures come back as error codes
// (errno values in the generic category); each caller turns them into its own error.
#pragma once

#include "files/filedescriptor.h"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <vector>

namespace files {

// Why a file that the programs did not make is not read.
enum class NotPlainFile {
    Link = 1, // a link in its place: never followed
    Special,  // a folder, a named pipe, a socket or a device
    TooLarge, // more bytes than a file of its kind holds
};
const std::error_category &NotPlainFileCategory();
std::error_code make_error_code(NotPlainFile reason);

} // namespace files

template <>
struct std::is_error_code_enum<files::NotPlainFile> : std::true_type {};

namespace files {

// The file's whole content into text (replaced). extraFlags are added to O_RDONLY | O_CLOEXEC. The
// file is opened without waiting on it and read only when it is a regular file (NotPlainFile::Special
// else): a named pipe at its name would hold the reader for ever.
std::error_code ReadWholeFile(const std::filesystem::path &path, std::string &text, int extraFlags = 0);
// The same for the file `name` in the folder open as the descriptor `folder`.
std::error_code ReadWholeFileAt(int folder, const std::string &name, std::string &text, int extraFlags = 0);

// Whether a link at a file's name is followed. Never where the programs remove or write (a game's
// folder, the records, the shortcuts); the user's own settings are read as the desktop reads them,
// through a link (dotfile managers keep them as links), to the regular file at its end.
enum class Links {
    NotFollowed,
    Followed,
};

// A file that the programs did not make (a disk's, the user's, one that a record or a log names) is
// opened without following a link in its place (unless `links` says so) and without waiting on it
// (a named pipe, a device), and used only when it is a regular file of at most maxBytes. The error
// says why not: a NotPlainFile reason, or the call's (ENOENT: nothing there). `name` may be a path
// (folder AT_FDCWD).
std::error_code OpenPlainFileAt(int folder, const std::string &name, uint64_t maxBytes, FileDescriptor &fd,
                                Links links = Links::NotFollowed);
// The same file read whole into text (replaced); a file that grows past maxBytes while it is read
// is TooLarge.
std::error_code ReadPlainFileAt(int folder, const std::string &name, uint64_t maxBytes, std::string &text,
                                Links links = Links::NotFollowed);
std::error_code ReadPlainFile(const std::filesystem::path &path, uint64_t maxBytes, std::string &text,
                              Links links = Links::NotFollowed);

// The regular file at `name` opened for writing with `flags` (O_WRONLY or O_RDWR, with O_CREAT,
// O_APPEND as the caller needs; `mode` for a new file), never through a link at its name and
// without waiting on what stands there (a named pipe's open waits for a reader, a device takes
// bytes without end): anything else is refused with its NotPlainFile reason.
std::error_code OpenPlainFileForWriting(int folder, const std::string &name, int flags, mode_t mode,
                                        FileDescriptor &fd);

struct ReplaceOptions {
    // Permission bits of the new file, less the process's umask.
    mode_t mode = 0666;
    // Take the replaced file's permission bits in place of mode, plus the owner's write bit: a
    // read-only file is replaced as any other.
    bool keepPermissions = false;
    // fsync the new file before the rename and the folder after it.
    bool syncToDisk = true;
    // Remove the temporary files of writers that died before their rename. Only for callers whose
    // lock keeps every other writer of this file out.
    bool removeLeftovers = false;
    // The file copied (ReplaceFileWithCopy) is one the programs did not make: it is read only as
    // OpenPlainFileAt opens it, whatever its size.
    bool plainSource = false;
    // Runs between the complete temporary file and the rename (tests stop or fail the writer
    // there). What it throws leaves ReplaceFile, the temporary file removed.
    std::function<void()> beforeReplace = {};
    // Runs with the temporary file's name before the file is made, so that a caller's own record
    // names it first and a kill leaves nothing that is no one's; an error it returns fails the
    // replace at its Create step, with nothing made.
    std::function<std::error_code(const std::string &temporaryName)> beforeCreate = {};
};

struct ReplaceFailure {
    enum class Step {
        Create, // no temporary file could be made in the folder (file: the folder)
        Write,  // writing, flushing or closing the temporary file (file: the temporary file)
        Rename, // the temporary file could not take the name (file: the target)
        Read,   // reading the file to be copied (file: that file)
    };
    Step step;
    std::error_code error;
    std::filesystem::path file;
};

// Replaces (or creates) path with content; nothing on success. On failure (a full disk, a
// file-size limit, an input/output error: every short or failed write) the old file is as it was
// and no temporary file is left.
std::optional<ReplaceFailure> ReplaceFile(const std::filesystem::path &path, std::string_view content,
                                          const ReplaceOptions &options = {});

// The same for the file `name` (one step, no "/") in the folder open as the descriptor `folder`:
// the file is replaced in that folder, whatever links its path holds or gains meanwhile. The
// failure's file is named relative to the folder (Create: "").
std::optional<ReplaceFailure> ReplaceFileAt(int folder, const std::string &name, std::string_view content,
                                            const ReplaceOptions &options = {});

// The names in the folder open as `folder`, "." and ".." included, read through a handle of their
// own (reading a folder moves the offset of the descriptor it reads); none when it cannot be read.
std::vector<std::string> NamesAt(int folder);

// Removes the temporary files that writers of the file `name` in the folder open as `folder` left
// when they died before their rename (what removeLeftovers does before a write): regular files
// whose name has exactly the shape of a writer's (TemporaryTarget). Only for callers whose lock
// keeps every other writer of that file out.
void RemoveLeftovers(int folder, const std::string &name);

// Writes the new content into the temporary file's descriptor; an error it returns fails the
// replace at its Write step.
using ContentWriter = std::function<std::error_code(int fd)>;

// ReplaceFileAt for content that comes a piece at a time (a stream read as it is written), so that
// it never lies in memory whole.
std::optional<ReplaceFailure> ReplaceFileAtWith(int folder, const std::string &name, const ContentWriter &write,
                                                const ReplaceOptions &options = {});

// Replaces (or creates) path with a copy of the file `source`, read a piece at a time, so a file
// of any size never lies in memory whole; as ReplaceFile otherwise.
std::optional<ReplaceFailure> ReplaceFileWithCopy(const std::filesystem::path &path,
                                                  const std::filesystem::path &source,
                                                  const ReplaceOptions &options = {});

// The name of the file whose temporary file `name` is (".<target>.tmp.<suffix>", as the replace
// makes them), or nothing for a name of another kind: a writer's leftover is told by its name.
std::optional<std::string> TemporaryTarget(std::string_view name);

// The whole of `bytes` written at the descriptor's offset, a short write or an interrupted one
// taken up again; a write that takes nothing is a full disk (ENOSPC).
std::error_code WriteAll(int fd, std::string_view bytes);

// A file without a name in the folder open as `folder` (O_TMPFILE), opened with `flags` (O_WRONLY
// or O_RDWR): nothing is left of it when its descriptor closes before it has a name. None where the
// file system has no such files (errno EOPNOTSUPP, EISDIR or EINVAL: FAT, exFAT, network shares).
FileDescriptor OpenUnnamedAt(int folder, int flags, mode_t mode);
// Whether the error of OpenUnnamedAt says the file system has no unnamed files.
bool NoUnnamedFiles(int error);
// Gives the unnamed file `file` the name `name` in the folder open as `folder`, never over a file of
// that name: 0, or -1 with errno (EEXIST: the name is taken; ENOENT: the kernel lets only a
// privileged caller name it from its handle, and /proc is not there to name it by).
int NameUnnamedAt(int file, int folder, const char *name);

} // namespace files
