#include "files/userfolders.h"

#include "files/environment.h"
#include "files/filesystem.h"

#include <cstdlib>
#include <filesystem>

namespace files {

std::string ApplicationFolder()
{
    if (const char *data = std::getenv("KESTRUNE_DATA"); data && *data)
        return data;
    std::filesystem::path base;
    if (const char *xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
        base = xdg;
    else if (const char *home = std::getenv("HOME"); home && *home)
        base = std::filesystem::path(home) / ".local/share";
    else
        base = "/tmp";
    return (base / "kestrune").string();
}

std::string LocalPath(std::string_view stored)
{
    // A Linux path stays exactly as the user chose it: the Windows rules would match its names
    // without regard to case.
    if (stored.empty() || stored.front() == '/')
        return std::string(stored);
    return FileSystem(Environment::FromProcess()).LinuxPath(stored).value_or(std::string(stored));
}

} // namespace files
