#include "setup/storedfile.h"

#include "files/wholefile.h"
#include "rar/beneath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

std::error_code WriteBelow(const fs::path &folder, const std::string &relative, std::string_view content, mode_t mode)
{
    const std::vector<std::string> parts = PathParts(relative);
    for (const std::string &part : parts) {
        if (part == "." || part == "..")
            return std::make_error_code(std::errc::invalid_argument);
    }
    if (parts.empty())
        return std::make_error_code(std::errc::invalid_argument);
    const std::optional<unrar::Fd> root = unrar::OpenFolder(folder.string());
    if (!root)
        return {errno, std::generic_category()};
    const std::optional<unrar::Fd> parent = unrar::OpenParentBelow(root->Get(), parts);
    if (!parent)
        return {errno == ELOOP || errno == ENOTDIR ? ENOTDIR : errno, std::generic_category()};
    // The folder's handle stands for its path: the temporary file and the rename stay in it.
    const fs::path at = fs::path("/proc/self/fd") / std::to_string(parent->Get()) / parts.back();
    const auto failure = files::ReplaceFile(at, content, {.mode = mode, .removeLeftovers = true});
    return failure ? failure->error : std::error_code();
}

std::error_code CopyBelow(const fs::path &source, const fs::path &folder, const std::string &relative, mode_t mode)
{
    std::string content;
    if (const std::error_code error = files::ReadWholeFile(source, content))
        return error;
    return WriteBelow(folder, relative, content, mode);
}

std::string WriteErrorText(const fs::path &file, std::error_code error)
{
    return "Cannot write \"" + file.string() + "\": " + error.message();
}

} // namespace installer
