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
