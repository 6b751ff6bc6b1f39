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

namespace {

// The replace's hook for the journal: the temporary file named in the folder of the file written.
std::function<std::error_code(const std::string &)> Naming(const TemporaryJournal &journal, const fs::path &folder)
{
    if (!journal)
        return {};
    return [journal, folder](const std::string &temporary) { return journal(folder / temporary); };
}

} // namespace

std::error_code WriteBelow(const fs::path &folder, const std::string &relative, std::string_view content, mode_t mode,
                           const TemporaryJournal &journal)
{
    const std::vector<std::string> parts = PathParts(relative);
    std::error_code error;
    const std::optional<files::FileDescriptor> parent = ParentBelow(folder, parts, error);
    if (!parent)
        return error;
    const auto failure = files::ReplaceFileAt(
        parent->Get(), parts.back(), content,
        {.mode = mode, .removeLeftovers = true, .beforeCreate = Naming(journal, (folder / relative).parent_path())});
    return failure ? failure->error : std::error_code();
}

std::error_code ReplaceAt(int folder, const std::string &name, std::string_view text, mode_t mode,
                          const TemporaryJournal &journal)
{
    // The folder's path, for the journal's names.
    std::error_code unnamed;
    const fs::path at = fs::read_symlink("/proc/self/fd/" + std::to_string(folder), unnamed);
    if (journal && unnamed)
        return unnamed;
    const auto failure = files::ReplaceFileAtWith(
        folder, name,
        [text, mode](int fd) -> std::error_code {
            if (const std::error_code error = files::WriteAll(fd, text))
                return error;
            // Exactly the bits asked for: a file put back as it was has the mode it had.
            return ::fchmod(fd, mode & 07777) == 0 ? std::error_code() : std::error_code(errno, std::generic_category());
        },
        {.mode = 0600, .removeLeftovers = true, .beforeCreate = Naming(journal, at)});
    return failure ? failure->error : std::error_code();
}

std::error_code CreateBelow(const fs::path &folder, const std::string &relative, std::string_view content, mode_t mode,
                            const TemporaryJournal &journal)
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
        const auto failure = files::ReplaceFileAt(
            parent->Get(), parts.back(), content,
            {.mode = mode, .removeLeftovers = true, .beforeCreate = Naming(journal, (folder / relative).parent_path())});
        return failure ? failure->error : std::error_code();
    };
    const files::FileDescriptor file = files::OpenUnnamedAt(parent->Get(), O_WRONLY, mode);
    if (!file)
        return files::NoUnnamedFiles(errno) ? asReplaced() : std::error_code(errno, std::generic_category());
    if (const std::error_code written = files::WriteAll(file.Get(), content))
        return written;
    if (::fsync(file.Get()) != 0)
        return {errno, std::generic_category()};
    if (files::NameUnnamedAt(file.Get(), parent->Get(), parts.back().c_str()) != 0)
        return errno == ENOENT ? asReplaced() : std::error_code(errno, std::generic_category());
    (void)::fsync(parent->Get());
    return {};
}

CopyError CopyBelow(const fs::path &source, const fs::path &folder, const std::string &relative, mode_t mode,
                    const TemporaryJournal &journal)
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
    const auto failure = files::ReplaceFileWithCopy(at, source,
                                                    {.mode = mode,
                                                     .removeLeftovers = true,
                                                     .plainSource = true,
                                                     .beforeCreate = Naming(journal, written.parent_path())});
    if (!failure)
        return {};
    return {failure->error, failure->step == files::ReplaceFailure::Step::Read ? source : written};
}

} // namespace installer
