// The extraction benchmark's two halves (extract_vs_bsdtar.sh):
//   installer_rar_bench make <package> <entries> <bytes each> [first|middle|last]
//       a stored RAR 4 package of files; with first, middle or last, the older version of the same
//       package: each file differs from the newer one's in that byte
//   installer_rar_bench extract <package> <folder>              extracts it as the installer does
// The extraction goes through the seven entry points with a process-data callback that counts the
// bytes, as the installer's worker does; any entry that fails ends it with status 1.
#include "rar/unrar.h"
#include "rar4writer.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

enum class Older { No, FirstByte, MiddleByte, LastByte };

int Make(const std::string &package, size_t entries, size_t bytes, Older older)
{
    std::vector<rar4::Entry> list;
    std::mt19937_64 random(43);
    const size_t perFolder = 256; // small entries spread over folders, as a game's files are
    for (size_t i = 0; i < entries; ++i) {
        std::string data(bytes, '\0');
        for (size_t at = 0; at + 8 <= data.size(); at += 8) {
            const uint64_t word = random();
            data.replace(at, 8, reinterpret_cast<const char *>(&word), 8);
        }
        if (older != Older::No && !data.empty()) {
            char &byte = older == Older::FirstByte ? data.front() : older == Older::LastByte ? data.back() : data[data.size() / 2];
            byte = static_cast<char>(byte ^ 0x5a);
        }
        list.push_back({"data\\" + std::to_string(i / perFolder) + "\\file" + std::to_string(i) + ".bin", std::move(data)});
    }
    return rar4::WriteArchive(package, list) ? 0 : 1;
}

int Extract(const std::string &package, const std::string &folder)
{
    unrar::OpenArchiveData open{package};
    unrar::Archive *archive = unrar::RAROpenArchive(open);
    if (archive == nullptr) {
        std::fprintf(stderr, "cannot open %s: %d\n", package.c_str(), open.openResult);
        return 1;
    }
    uint64_t bytes = 0;
    unrar::RARSetProcessDataProc(archive, [&bytes](const uint8_t *, size_t size) {
        bytes += size;
        return 1;
    });
    unrar::HeaderData header;
    int status = 0;
    while (unrar::RARReadHeader(archive, header) == unrar::RAR_OK) {
        if (const int result = unrar::RARProcessFile(archive, unrar::RAR_EXTRACT, folder, ""); result != unrar::RAR_OK) {
            std::fprintf(stderr, "%s: %d\n", header.fileName.c_str(), result);
            status = 1;
            break;
        }
    }
    unrar::RARCloseArchive(archive);
    std::printf("%llu bytes\n", static_cast<unsigned long long>(bytes));
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    const std::map<std::string, Older> olders = {{"first", Older::FirstByte}, {"middle", Older::MiddleByte}, {"last", Older::LastByte}};
    const bool olderNamed = args.size() == 5 && olders.contains(args[4]);
    if ((args.size() == 4 || olderNamed) && args[0] == "make") {
        const Older older = olderNamed ? olders.at(args[4]) : Older::No;
        return Make(args[1], std::strtoull(args[2].c_str(), nullptr, 10), std::strtoull(args[3].c_str(), nullptr, 10),
                    older);
    }
    if (args.size() == 3 && args[0] == "extract")
        return Extract(args[1], args[2]);
    std::fprintf(stderr, "usage: %s make <package> <entries> <bytes each> [first|middle|last] | extract <package> <folder>\n", argv[0]);
    return 2;
}
