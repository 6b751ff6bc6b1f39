/*
 * Turns Windows paths into Linux paths like FileSystem::LinuxPath, caching the work across calls
 * on one resolver. Each folder's entries are read once into a sorted, case-folded name index; each
 * resolved folder prefix is remembered with its real spelling and whether it is missing; the mount
 * table is read only for the first UNC path. Cached listings and folders are never refreshed, so
 * later changes on disk are not seen.
 */
#include "files/pathresolver.h"

#include "files/filesystem.h"

#include "resolve_p.h"

#include <algorithm>
#include <dirent.h>
#include <memory>

namespace files {

namespace {
struct DirCloser {
    void operator()(DIR *dir) const { ::closedir(dir); }
};
} // namespace

// The folded form is stored directly before the original in one shared string; folding keeps byte
// length, so one offset and length locate both.
void PathResolver::Names::Add(std::string_view name)
{
    const auto offset = static_cast<uint32_t>(m_text.size());
    m_text += FoldCase(name);
    m_text += name;
    m_entries.push_back({offset, static_cast<uint32_t>(name.size())});
}

// Must run after the last Add and before Find, whose binary search needs entries ordered by folded
// form. The tie-break on the name itself puts the bytewise smallest of each group first, the one
// unique keeps.
void PathResolver::Names::Seal()
{
    std::sort(m_entries.begin(), m_entries.end(), [this](const Entry &a, const Entry &b) {
        if (const int order = Folded(a).compare(Folded(b)); order != 0)
            return order < 0;
        return Name(a) < Name(b);
    });
    // Only the smallest of the names that fold alike is ever given.
    m_entries.erase(std::unique(m_entries.begin(), m_entries.end(),
                                [this](const Entry &a, const Entry &b) { return Folded(a) == Folded(b); }),
                    m_entries.end());
    m_entries.shrink_to_fit();
}

// Binary search on the folded form; gives the stored spelling, so README finds an entry named
// readme.
std::optional<std::string> PathResolver::Names::Find(std::string_view name) const
{
    const std::string wanted = FoldCase(name);
    const auto it = std::lower_bound(m_entries.begin(), m_entries.end(), wanted,
                                     [this](const Entry &entry, const std::string &key) { return Folded(entry) < key; });
    if (it == m_entries.end() || Folded(*it) != wanted)
        return std::nullopt;
    return std::string(Name(*it));
}

PathResolver::PathResolver(const FileSystem &fileSystem) : m_fileSystem(fileSystem) {}

// try_emplace creates the map entry before the folder is read, so each folder is read and sealed
// once, and an unreadable one is cached as empty.
std::optional<std::string> PathResolver::FindIgnoringCase(const std::string &folder, std::string_view name)
{
    auto [it, added] = m_listings.try_emplace(folder);
    Names &names = it->second;
    if (added) {
        // A folder that cannot be read has no names, as ListAndFind finds none in it.
        const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
        while (const dirent *entry = dir ? ::readdir(dir.get()) : nullptr) {
            const std::string_view entryName = entry->d_name;
            if (entryName != "." && entryName != "..")
                names.Add(entryName);
        }
        names.Seal();
    }
    return names.Find(name);
}

// Keyed by the spelling as given, so each prefix is resolved once. The parent is resolved first by
// recursion; the child keeps its spelling when it exists, takes a case-insensitive match, or is
// marked missing, and a missing parent makes every descendant missing without touching the disk.
const PathResolver::Folder &PathResolver::ResolveFolder(const std::string &base,
                                                        const std::vector<std::string> &components, size_t first,
                                                        size_t end)
{
    std::string spelled = base;
    for (size_t i = first; i < end; ++i)
        spelled = detail::Join(spelled, components[i]);
    if (const auto it = m_folders.find(spelled); it != m_folders.end())
        return it->second;
    Folder folder;
    if (end == first) {
        folder.path = base;
    } else {
        const Folder &parent = ResolveFolder(base, components, first, end - 1);
        const std::string &name = components[end - 1];
        folder.path = detail::Join(parent.path, name);
        folder.missing = parent.missing;
        if (!folder.missing && !detail::Exists(folder.path)) {
            if (auto match = FindIgnoringCase(parent.path, name))
                folder.path = detail::Join(parent.path, *match);
            else
                folder.missing = true;
        }
    }
    return m_folders.emplace(std::move(spelled), std::move(folder)).first->second;
}

// Only folders go through the folder cache; the last component is checked with lstat on every call
// and, when absent as spelled, looked up in its folder's cached listing. A name with no match
// keeps its spelling.
std::optional<std::string> PathResolver::LinuxPath(std::string_view path)
{
    const auto parsed = ParsePath(path);
    if (!parsed)
        return std::nullopt;
    std::string base;
    size_t first = 0;
    if (parsed->root == ParsedPath::Root::Unc) {
        if (!m_mounts)
            m_mounts = m_fileSystem.ReadMounts();
        auto share = detail::ShareFolder(*m_mounts, *parsed);
        if (!share)
            return std::nullopt;
        base = std::move(share->first);
        first = share->second;
    } else {
        auto folder = m_fileSystem.Drives().Folder(parsed->drive);
        if (!folder)
            return std::nullopt;
        base = std::move(*folder);
    }
    const auto &components = parsed->components;
    // A path naming only a drive root or a share gives its base folder.
    if (components.size() <= first)
        return base;
    const Folder &folder = ResolveFolder(base, components, first, components.size() - 1);
    std::string linuxPath = detail::Join(folder.path, components.back());
    if (folder.missing || detail::Exists(linuxPath))
        return linuxPath;
    if (auto match = FindIgnoringCase(folder.path, components.back()))
        return detail::Join(folder.path, *match);
    return linuxPath;
}

} // namespace files
