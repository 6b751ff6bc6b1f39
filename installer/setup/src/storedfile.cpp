#include "setup/storedfile.h"

#include "files/beneath.h"
#include "files/wholefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

namespace installer {

namespace fs = std::filesystem;

std::vector<std::string> PathParts(const std::string &path)
{
    std::vector<std::string> parts;
    std::string part;
    for (const char c : path + "/") {
        if (c != '/') {
            part += c;
        } else if (!part.empty()) {
            parts.push_back(part);
            part.clear();
        }
    }
    return parts;
}

namespace {

// The folder that holds the last of the parts, below `folder`, no link followed on the way.
std::optional<files::FileDescriptor> ParentBelow(const fs::path &folder, const std::vector<std::string> &parts,
                                                 std::error_code &error)
{
    if (parts.empty()) {
        error = std::make_error_code(std::errc::invalid_argument);
        return std::nullopt;
    }
    const std::optional<files::FileDescriptor> root = files::OpenFolder(folder.string());
    if (!root) {
        error = {errno, std::generic_category()};
        return std::nullopt;
    }
    files::Reached parent = files::OpenParentBelow(root->Get(), parts);
    if (!parent.folder) {
        error = {parent.error == ELOOP ? ENOTDIR : parent.error, std::generic_category()};
        return std::nullopt;
    }
    return std::move(parent.folder);
}

} // namespace

std::error_code WriteBelow(const fs::path &folder, const std::string &relative, std::string_view content, mode_t mode)
{
    const std::vector<std::string> parts = PathParts(relative);
    std::error_code error;
    const std::optional<files::FileDescriptor> parent = ParentBelow(folder, parts, error);
    if (!parent)
        return error;
    const auto failure = files::ReplaceFileAt(parent->Get(), parts.back(), content, {.mode = mode, .removeLeftovers = true});
    return failure ? failure->error : std::error_code();
}

std::error_code WriteWhole(int fd, std::string_view text)
{
    for (size_t done = 0; done < text.size();) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return written < 0 ? std::error_code(errno, std::generic_category())
                               : std::make_error_code(std::errc::no_space_on_device);
        done += static_cast<size_t>(written);
    }
    return {};
}

namespace {

// The unnamed file given its name in the folder: 0, or why not. Named from its handle where the
// kernel lets the one who opened it do so (as the extraction names its unnamed files), else
// through its descriptor's entry in /proc.
int NameUnnamed(int file, int folder, const std::string &name)
{
    if (::linkat(file, "", folder, name.c_str(), AT_EMPTY_PATH) == 0)
        return 0;
    if (errno == EEXIST)
        return EEXIST;
    const std::string self = "/proc/self/fd/" + std::to_string(file);
    return ::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

} // namespace

std::error_code CreateBelow(const fs::path &folder, const std::string &relative, std::string_view content, mode_t mode)
{
    const std::vector<std::string> parts = PathParts(relative);
    std::error_code error;
    const std::optional<files::FileDescriptor> parent = ParentBelow(folder, parts, error);
    if (!parent)
        return error;
    // Where the file system has no unnamed files (or /proc is not there to name one), as WriteBelow
    // writes, at a name that is free.
    const auto asReplaced = [&]() -> std::error_code {
        struct stat info {};
        if (::fstatat(parent->Get(), parts.back().c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
            return std::make_error_code(std::errc::file_exists);
        const auto failure =
            files::ReplaceFileAt(parent->Get(), parts.back(), content, {.mode = mode, .removeLeftovers = true});
        return failure ? failure->error : std::error_code();
    };
    const files::FileDescriptor file(::openat(parent->Get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    if (!file)
        return errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL ? asReplaced()
                                                                          : std::error_code(errno, std::generic_category());
    if (const std::error_code written = WriteWhole(file.Get(), content))
        return written;
    if (::fsync(file.Get()) != 0)
        return {errno, std::generic_category()};
    if (const int named = NameUnnamed(file.Get(), parent->Get(), parts.back()); named != 0)
        return named == ENOENT ? asReplaced() : std::error_code(named, std::generic_category());
    (void)::fsync(parent->Get());
    return {};
}

CopyError CopyBelow(const fs::path &source, const fs::path &folder, const std::string &relative, mode_t mode)
{
    const std::vector<std::string> parts = PathParts(relative);
    const fs::path written = folder / relative;
    std::error_code error;
    const std::optional<files::FileDescriptor> parent = ParentBelow(folder, parts, error);
    if (!parent)
        return {error, written};
    // The folder's handle stands for its path: the copy, a piece at a time, stays in it.
    const fs::path at = fs::path("/proc/self/fd") / std::to_string(parent->Get()) / parts.back();
    // What is copied comes from the disk: only a plain file is read.
    const auto failure =
        files::ReplaceFileWithCopy(at, source, {.mode = mode, .removeLeftovers = true, .plainSource = true});
    if (!failure)
        return {};
    return {failure->error, failure->step == files::ReplaceFailure::Step::Read ? source : written};
}

} // namespace installer
