#include "uninstall/uninstall.h"

#include "rar/unrar.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

namespace uninstall {

namespace fs = std::filesystem;

namespace {

constexpr int kPasses = 64;

bool Inside(const fs::path &path, const fs::path &folder)
{
    const fs::path normal = path.lexically_normal();
    const fs::path root = folder.lexically_normal();
    auto rel = normal.lexically_relative(root);
    return !rel.empty() && *rel.begin() != ".." && normal.is_absolute();
}

} // namespace

Result Uninstall(const fs::path &installFolder, const std::vector<fs::path> &shortcutFolders)
{
    Result result;
    const fs::path log = installFolder / "install.log";
    std::ifstream in(log);
    if (!in) {
        result.error = "Cannot read " + log.string();
        return result;
    }
    std::vector<fs::path> pending;
    bool removeFolder = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        if (line.starts_with('/')) {
            fs::path path = fs::path(line).lexically_normal();
            if (path == (installFolder / "").lexically_normal() || path == installFolder.lexically_normal()) {
                removeFolder = true;
                continue;
            }
            bool allowed = Inside(path, installFolder);
            for (const fs::path &folder : shortcutFolders)
                allowed = allowed || Inside(path, folder);
            if (line.find("/../") != std::string::npos || line.ends_with("/.."))
                allowed = false;
            if (allowed)
                pending.push_back(line.ends_with('/') ? fs::path(line.substr(0, line.size() - 1)) : fs::path(line));
            else
                result.refused.push_back(line);
        } else if (unrar::IsSafeEntryName(line)) {
            pending.push_back(installFolder / line);
        } else {
            result.refused.push_back(line);
        }
    }
    in.close();

    // Last first, and again while something goes: a folder empties once its files are gone.
    for (int pass = 0; pass < kPasses && !pending.empty(); ++pass) {
        const size_t before = pending.size();
        for (size_t i = pending.size(); i-- > 0;) {
            struct stat info {};
            bool gone = ::lstat(pending[i].c_str(), &info) != 0 && errno == ENOENT;
            if (!gone && (S_ISDIR(info.st_mode) ? ::rmdir(pending[i].c_str()) : ::unlink(pending[i].c_str())) == 0) {
                result.removed.push_back(pending[i].string());
                gone = true;
            }
            if (gone)
                pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
        }
        if (pending.size() == before)
            break;
    }
    for (const fs::path &path : pending)
        result.kept.push_back(path.string());
    std::error_code ignored;
    fs::remove(log, ignored);
    // The folder goes only when the installation made it and nothing of the user's is left in it.
    if (removeFolder)
        ::rmdir(installFolder.c_str());
    return result;
}

} // namespace uninstall
