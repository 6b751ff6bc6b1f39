#include "network_p.h"

#include "eventhandler_p.h"
#include "general_p.h"

#include "files/filesystem.h"
#include "files/paths.h"

namespace brcLocator {

namespace {

constexpr std::string_view Module = "Search";

const files::FileSystem &Require(const files::FileSystem *fileSystem, std::string_view procedure)
{
    if (!fileSystem)
        throw com::Error(CreateObjectError, com::Source(ProjectName, Module, procedure),
                         "There is no file-system object");
    return *fileSystem;
}

} // namespace

FolderPlace SplitUNCPath(std::string_view uncPath, std::string_view folder)
{
    FolderPlace place{"", "", std::string(folder)};
    Procedure(Module, "SplitUNCPath").Run([&] {
        const size_t first = uncPath.size() > 2 ? uncPath.find('\\', 2) : std::string_view::npos;
        if (first == std::string_view::npos) {
            place.computer = place.media = "Unknown";
            return;
        }
        place.computer = files::FoldCase(uncPath.substr(2, first - 2));
        const size_t second = uncPath.find('\\', first + 1);
        if (second == std::string_view::npos) {
            place.media = std::string(uncPath.substr(first + 1));
            place.folder.clear();
            return;
        }
        place.media = std::string(uncPath.substr(first + 1, second - first - 1));
        place.folder = std::string(uncPath.substr(second));
    });
    return place;
}

FolderPlace GetPCFromMapping(std::string_view drivePath, std::string_view folderPath, std::string_view localName,
                             const files::FileSystem *fileSystem)
{
    FolderPlace place{"", "", std::string(folderPath)};
    Procedure proc(Module, "GetPCFromMapping");
    if (drivePath.find("\\\\") != std::string_view::npos)
        return SplitUNCPath(folderPath, folderPath);

    bool network = false;
    proc.Run([&] { network = Require(fileSystem, "GetPCFromMapping").IsNetworkPath(drivePath); });
    if (network) {
        std::string remote(drivePath);
        proc.Run([&] {
            auto name = fileSystem->RemoteName(drivePath);
            if (!name)
                throw com::Error(NetworkResourceError, com::Source(ProjectName, Module, "GetPCFromMapping"),
                                 "The network resource '" + std::string(drivePath) + "' could not be accessed");
            if (files::IsUncPath(*name))
                remote = *name;
        });
        std::string joined = remote + "\\";
        if (folderPath.size() > 3)
            joined.append(folderPath.substr(3));
        return SplitUNCPath(joined, folderPath);
    }

    place.computer = std::string(localName);
    place.media = std::string(drivePath);
    place.folder = folderPath.size() > 2 ? std::string(folderPath.substr(2)) : std::string();
    return place;
}

} // namespace brcLocator
