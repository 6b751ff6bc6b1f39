#include "sysinfo/sysinfo.h"

#include "files/drives.h"
#include "files/environment.h"

#include <dlfcn.h>
#include <filesystem>
#include <string.h>

namespace sysinfo {

namespace {

// The folder the C library was loaded from is the machine's library folder, whatever the
// architecture's name for it (/usr/lib/x86_64-linux-gnu on a Debian PC).
std::string LoadedLibraryFolder()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void *>(&::strlen), &info) == 0 || info.dli_fname == nullptr)
        return "/usr/lib";
    std::error_code error;
    const auto real = std::filesystem::canonical(info.dli_fname, error);
    if (error)
        return "/usr/lib";
    return real.parent_path().string();
}

} // namespace

std::string SystemFolder() { return SystemFolder(files::Environment::FromProcess()); }

std::string SystemFolder(const files::Environment &environment, const std::string &libraryFolder)
{
    if (files::DriveTable::FromEnvironment(environment).Folder('c'))
        return "C:\\windows\\system32\\";
    std::string folder = "Z:" + (libraryFolder.empty() ? LoadedLibraryFolder() : libraryFolder);
    for (char &c : folder)
        if (c == '/')
            c = '\\';
    if (!folder.ends_with('\\'))
        folder += '\\';
    return folder;
}

} // namespace sysinfo
