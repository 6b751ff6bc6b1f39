#include "systemfolder.h"

#include "files/drives.h"
#include "files/environment.h"

#include <dlfcn.h>
#include <filesystem>
#include <string.h>

namespace sysinfo {

namespace {

// The folder the C library was loaded from is the machine's library folder
// (/usr/lib/x86_64-linux-gnu on a Debian PC, whatever the architecture's name).
std::string LibraryFolder()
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

std::string SystemFolder()
{
    const auto drives = files::DriveTable::FromEnvironment(files::Environment::FromProcess());
    if (drives.Folder('c'))
        return "C:\\windows\\system32\\";
    std::string folder = "Z:" + LibraryFolder();
    for (char &c : folder)
        if (c == '/')
            c = '\\';
    if (!folder.ends_with('\\'))
        folder += '\\';
    return folder;
}

} // namespace sysinfo
