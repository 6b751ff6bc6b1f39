// Windows paths to Linux paths for one job that looks up many files in few folders.
#pragma once

#include "files/mounts.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace files {

class FileSystem;

// Gives what FileSystem::LinuxPath gives, but keeps what it learnt while it lives: each folder's
// listing is read at most once (when a name in it is first looked for in another case), each
// folder of a path is resolved once, and the mount table is read once. Checking the files of a
// folder then costs one listing, not one listing of every folder on the way per file.
//
// A folder that changes while the object lives is still seen as it was first read, so keep an
// object for one job, not longer.
class PathResolver {
public:
    explicit PathResolver(const FileSystem &fileSystem);

    std::optional<std::string> LinuxPath(std::string_view path);

private:
    // A folder's names for look-ups that ignore case: for each folded name, the byte-wise
    // smallest name that folds to it.
    class Names {
    public:
        void Add(std::string_view name);
        void Seal();
        std::optional<std::string> Find(std::string_view name) const;

    private:
        struct Entry {
            uint32_t offset; // of the folded name, the name itself right after it
            uint32_t length;
        };
        std::string_view Folded(const Entry &entry) const { return {m_text.data() + entry.offset, entry.length}; }
        std::string_view Name(const Entry &entry) const
        {
            return {m_text.data() + entry.offset + entry.length, entry.length};
        }
        std::string m_text;
        std::vector<Entry> m_entries;
    };
    // A folder resolved from its spelling: its Linux path, and whether a component was not found
    // (the rest of the path is then taken as given).
    struct Folder {
        std::string path;
        bool missing = false;
    };

    const Folder &ResolveFolder(const std::string &base, const std::vector<std::string> &components, size_t first,
                                size_t end);
    std::optional<std::string> FindIgnoringCase(const std::string &folder, std::string_view name);

    const FileSystem &m_fileSystem;
    std::optional<std::vector<Mount>> m_mounts;
    std::unordered_map<std::string, Folder> m_folders; // by the folder's path as spelled
    std::unordered_map<std::string, Names> m_listings; // by the folder's Linux path
};

} // namespace files
