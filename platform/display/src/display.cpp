#include "display/display.h"

// libpci's header declares C functions without saying so.
extern "C" {
#include <pci/pci.h>
}

#include "com/text.h"
#include "files/filedescriptor.h"
#include "files/wholefile.h"

#include <fcntl.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace display {

namespace fs = std::filesystem;

namespace {

// The system's files are read through their links (sysfs is made of them), only when a regular file
// is at the end, never waited on, and never past these bounds: a kernel attribute is a page; the
// module list and the PCI ID database are a few megabytes.
constexpr uint64_t kMaxAttributeBytes = 64 * 1024;
constexpr uint64_t kMaxSystemListBytes = 64u << 20;

std::string ReadFirstLine(const fs::path &path)
{
    std::string text;
    if (files::ReadPlainFile(path, kMaxAttributeBytes, text, files::Links::Followed))
        return {};
    std::string line = text.substr(0, text.find('\n'));
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t'))
        line.pop_back();
    return line;
}

std::optional<unsigned> ReadHex(const fs::path &path)
{
    const std::string text = ReadFirstLine(path);
    if (text.empty())
        return std::nullopt;
    char *end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 16);
    if (end == text.c_str() || *end != '\0' || value > 0xFFFF)
        return std::nullopt;
    return static_cast<unsigned>(value);
}

// The target's last name of a symbolic link ("driver" -> .../drivers/amdgpu gives "amdgpu").
std::string LinkName(const fs::path &link)
{
    std::error_code error;
    const fs::path target = fs::read_symlink(link, error);
    if (error)
        return {};
    return target.filename().string();
}

// "card0", "card12": cards only, not their connectors ("card0-HDMI-A-1").
std::optional<unsigned> CardNumber(const std::string &name)
{
    if (!name.starts_with("card") || name.size() == 4 || name.size() > 8)
        return std::nullopt;
    unsigned number = 0;
    for (char c : name.substr(4)) {
        if (c < '0' || c > '9')
            return std::nullopt;
        number = number * 10 + static_cast<unsigned>(c - '0');
    }
    return number;
}

std::optional<fs::path> PrimaryDevice(const std::string &sysfs)
{
    struct Card {
        unsigned number;
        fs::path device;
        bool bootVga;
    };
    std::vector<Card> cards;
    std::error_code error;
    for (fs::directory_iterator it(fs::path(sysfs) / "class" / "drm", error), end; !error && it != end;
         it.increment(error)) {
        const auto number = CardNumber(it->path().filename().string());
        const fs::path device = it->path() / "device";
        if (!number || !fs::exists(device, error))
            continue;
        cards.push_back({*number, device, ReadFirstLine(device / "boot_vga") == "1"});
    }
    if (cards.empty())
        return std::nullopt;
    std::sort(cards.begin(), cards.end(), [](const Card &a, const Card &b) {
        return a.bootVga != b.bootVga ? a.bootVga : a.number < b.number;
    });
    return cards.front().device;
}

void IgnoreWarning(char *, ...) {}

std::string PciDescription(const std::string &idFile, unsigned vendor, unsigned device)
{
    pci_access *access = pci_alloc();
    if (access == nullptr)
        return {};
    access->warning = IgnoreWarning;
    access->debug = IgnoreWarning;
    // The library opens the database itself, and would wait on a named pipe there: it is handed the
    // regular file found there, by its open descriptor.
    files::FileDescriptor database;
    const std::string named = idFile.empty() ? std::string(access->id_file_name ? access->id_file_name : "") : idFile;
    const bool readable = !files::OpenPlainFileAt(AT_FDCWD, named, kMaxSystemListBytes, database, files::Links::Followed);
    // A compressed database is read by its name: the library tells the kind by it.
    std::string listPath = named.ends_with(".gz") ? named : "/proc/self/fd/" + std::to_string(database.Get());
    if (readable)
        pci_set_name_list_path(access, listPath.data(), 0);
    char buffer[512] = {};
    // Only the local database: no udev hardware database, no network look-up; the numbers without it.
    const char *name = pci_lookup_name(access, buffer, sizeof buffer,
                                       PCI_LOOKUP_VENDOR | PCI_LOOKUP_DEVICE | PCI_LOOKUP_NO_HWDB |
                                           (readable ? 0 : PCI_LOOKUP_NUMERIC),
                                       static_cast<int>(vendor), static_cast<int>(device));
    std::string description = name != nullptr ? name : "";
    // The list path belongs to us; libpci must not free it.
    access->id_file_name = nullptr;
    pci_cleanup(access);
    return description;
}

// modules.dep lines: "kernel/drivers/gpu/drm/amd/amdgpu/amdgpu.ko.xz: dep.ko ...". Module names
// treat "-" and "_" alike.
std::string ModuleFile(const std::string &modulesFolder, const std::string &module)
{
    if (modulesFolder.empty() || module.empty())
        return {};
    auto canonical = [](std::string name) {
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    };
    const std::string wanted = canonical(module);
    std::string dep;
    if (files::ReadPlainFile(fs::path(modulesFolder) / "modules.dep", kMaxSystemListBytes, dep, files::Links::Followed))
        return {};
    for (const std::string &line : com::Lines(dep)) {
        const std::string path = line.substr(0, line.find(':'));
        std::string name = fs::path(path).filename().string();
        name = name.substr(0, name.find(".ko"));
        if (canonical(name) == wanted)
            return path.starts_with("/") ? path : (fs::path(modulesFolder) / path).string();
    }
    return {};
}

} // namespace

Environment Environment::FromProcess()
{
    Environment environment;
    if (const char *sysfs = std::getenv("KESTRUNE_SYSFS"); sysfs != nullptr && *sysfs != '\0')
        environment.sysfs = sysfs;
    if (const char *modules = std::getenv("KESTRUNE_MODULES"); modules != nullptr && *modules != '\0') {
        environment.modules = modules;
    } else {
        utsname names{};
        if (::uname(&names) == 0)
            environment.modules = std::string("/lib/modules/") + names.release;
    }
    if (const char *ids = std::getenv("KESTRUNE_PCI_IDS"); ids != nullptr && *ids != '\0')
        environment.pciIds = ids;
    return environment;
}

std::string Adapter::DriverFileName() const
{
    if (!moduleFile.empty())
        return fs::path(moduleFile).filename().string();
    return module.empty() ? std::string() : module + ".ko";
}

std::optional<Adapter> PrimaryAdapter(const Environment &environment)
{
    const auto device = PrimaryDevice(environment.sysfs);
    if (!device)
        return std::nullopt;
    Adapter adapter;
    const auto vendor = ReadHex(*device / "vendor");
    const auto id = ReadHex(*device / "device");
    if (vendor && id)
        adapter.description = PciDescription(environment.pciIds, *vendor, *id);

    // A driver built into the kernel may have no module link; its driver name stands in.
    adapter.module = LinkName(*device / "driver" / "module");
    if (adapter.module.empty())
        adapter.module = LinkName(*device / "driver");
    if (adapter.description.empty())
        adapter.description = adapter.module;
    adapter.moduleFile = ModuleFile(environment.modules, adapter.module);
    return adapter;
}

} // namespace display
