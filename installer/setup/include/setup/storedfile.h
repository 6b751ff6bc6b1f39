// The files the installer stores (the log, the offers' state, shortcuts, the uninstaller and the
// other copies): each written whole to a temporary file beside it and renamed over the old one, so
// a write that fails or comes up short (a full disk, a file-size limit, an I/O error) is an error
// and leaves the old file as it was, with no temporary file left; no other name of the old file (a
// hard link) changes. The file is reached below a folder one part at a time without following a
// link; the folder itself may be a link.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace installer {

// The parts of a path split at "/" alone (a backslash is part of a name here), empty parts dropped.
std::vector<std::string> PathParts(const std::string &path);

// Names a temporary file before the write makes it (the run's record keeps it, so that a kill
// leaves nothing that is no one's); an error stops the write with nothing made.
using TemporaryJournal = std::function<std::error_code(const std::filesystem::path &temporary)>;

// `relative` is split at "/"; every part but the last is a folder that is there.
std::error_code WriteBelow(const std::filesystem::path &folder, const std::string &relative, std::string_view content,
                           mode_t mode, const TemporaryJournal &journal = {});

// A new file at a name that is free (EEXIST else), whole or not at all: written unnamed in its
// folder, then given the name, so that a kill leaves nothing of it behind, not even a temporary
// file (a file system without unnamed files gets it as WriteBelow writes, at a name `journal` is
// given first).
std::error_code CreateBelow(const std::filesystem::path &folder, const std::string &relative, std::string_view content,
                            mode_t mode, const TemporaryJournal &journal = {});

// Why a copy failed, and the file it failed on: the source when it could not be read, else the
// file written (its path below the folder).
struct CopyError {
    std::error_code error;
    std::filesystem::path file;
    explicit operator bool() const { return static_cast<bool>(error); }
};

// The source read a piece at a time, and written as WriteBelow writes. The source is read only when
// it is a plain file (a link, a named pipe or a device in its place is an error: files/wholefile.h).
CopyError CopyBelow(const std::filesystem::path &source, const std::filesystem::path &folder,
                    const std::string &relative, mode_t mode, const TemporaryJournal &journal = {});

// The file `name` in the folder open as `folder` replaced by the text, with exactly the permission
// bits `mode` (whatever the umask): as WriteBelow writes, in that folder.
std::error_code ReplaceAt(int folder, const std::string &name, std::string_view text, mode_t mode,
                          const TemporaryJournal &journal = {});

} // namespace installer
