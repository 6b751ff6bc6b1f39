#include "setup/userdirs.h"

#include <fstream>
#include <string>

namespace installer {

namespace fs = std::filesystem;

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
    std::ifstream in(configFolder / "user-dirs.dirs");
    std::optional<fs::path> found;
    for (std::string line; std::getline(in, line);) {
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

} // namespace installer
