#include "setup/userdirs.h"

#include "com/text.h"
#include "files/wholefile.h"

#include <string>

namespace installer {

namespace fs = std::filesystem;

namespace {

constexpr const char *kUserDirs = "user-dirs.dirs";
// A dozen lines.
constexpr uint64_t kMaxUserDirsBytes = 1u << 20;

// The user's own file, read as the desktop reads it: through a link (dotfile managers keep it as
// one) to the regular file at its end.
std::error_code ReadUserDirs(const fs::path &configFolder, std::string &text)
{
    return files::ReadPlainFile(configFolder / kUserDirs, kMaxUserDirsBytes, text, files::Links::Followed);
}

// The lines of "user-dirs.dirs"; none when it is not there or cannot be read.
std::vector<std::string> UserDirsLines(const fs::path &configFolder)
{
    std::string text;
    if (ReadUserDirs(configFolder, text))
        return {};
    return com::Lines(text);
}

} // namespace

std::optional<fs::path> UserDirFromLine(std::string_view line, std::string_view key, const fs::path &home)
{
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
    if (!line.starts_with(key))
        return std::nullopt;
    line.remove_prefix(key.size());
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
    if (!line.starts_with('='))
        return std::nullopt;
    line.remove_prefix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
    if (!line.starts_with('"'))
        return std::nullopt;
    line.remove_prefix(1);

    fs::path base;
    if (line.starts_with("$HOME")) {
        line.remove_prefix(5);
        // "$HOMEX" is no reference to $HOME.
        if (!line.empty() && line.front() != '/' && line.front() != '"')
            return std::nullopt;
        base = home;
    } else if (!line.starts_with('/')) {
        return std::nullopt;
    }
    std::string rest;
    bool closed = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') {
            closed = true;
            break;
        }
        if (line[i] == '\\' && i + 1 < line.size())
            ++i;
        rest += line[i];
    }
    if (!closed)
        return std::nullopt;
    if (base.empty())
        return fs::path(rest).lexically_normal();
    while (rest.starts_with('/'))
        rest.erase(0, 1);
    // "$HOME/" is the home folder itself, as the desktop reads it.
    return rest.empty() ? base : (base / rest).lexically_normal();
}

fs::path DesktopFolder(const fs::path &home, const fs::path &configFolder, const char *variable)
{
    std::optional<fs::path> found;
    for (const std::string &line : UserDirsLines(configFolder)) {
        // The last line for the key wins, as when the file is read by the shell.
        if (auto folder = UserDirFromLine(line, "XDG_DESKTOP_DIR", home))
            found = std::move(folder);
    }
    if (found)
        return *found;
    if (variable != nullptr && *variable == '/')
        return variable;
    return home / "Desktop";
}

std::vector<fs::path> UserFolders(const fs::path &home, const fs::path &configFolder,
                                  const std::vector<std::string> &environment)
{
    std::vector<fs::path> folders;
    for (const char *name : {"Desktop", "Documents", "Downloads", "Music", "Pictures", "Public", "Templates", "Videos"})
        folders.push_back(home / name);
    for (const std::string &line : UserDirsLines(configFolder)) {
        const size_t start = line.find_first_not_of(" \t");
        const size_t equals = line.find('=');
        if (start == std::string::npos || equals == std::string::npos || equals < start)
            continue;
        std::string key = line.substr(start, equals - start);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t'))
            key.pop_back();
        if (!key.starts_with("XDG_") || !key.ends_with("_DIR"))
            continue;
        if (auto folder = UserDirFromLine(line, key, home))
            folders.push_back(std::move(*folder));
    }
    // The desktop reads the variables too; the runtime folder is the session's, not the user's.
    for (const std::string &entry : environment) {
        const size_t equals = entry.find('=');
        const std::string key = entry.substr(0, equals);
        if (equals != std::string::npos && key.starts_with("XDG_") && key.ends_with("_DIR") && key != "XDG_RUNTIME_DIR" &&
            entry.size() > equals + 1 && entry[equals + 1] == '/')
            folders.push_back(fs::path(entry.substr(equals + 1)).lexically_normal());
    }
    return folders;
}

std::optional<UnreadFile> UnreadableUserDirs(const fs::path &configFolder)
{
    std::string text;
    const std::error_code error = ReadUserDirs(configFolder, text);
    if (!error || error == std::errc::no_such_file_or_directory)
        return std::nullopt;
    return UnreadFile{(configFolder / kUserDirs).string(), error};
}

} // namespace installer
