/*
 * Maps Windows-style paths onto Linux files and answers questions about them. Drive paths start
 * from the drive table built from the Environment; UNC paths start from the network mount whose
 * share best matches, found by re-reading the mount table on each call. Resolve tries the path as
 * spelled first and, only when that misses, repairs each missing component by a case-insensitive
 * folder scan. Most query methods start from LinuxPath or ParsePath and turn any failure into an
 * empty result or a Failure message.
 */
#include "files/filesystem.h"
#include "files/wholefile.h"

#include "files/version.h"

#include "resolve_p.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <system_error>

namespace files {

namespace {
struct DirCloser {
    void operator()(DIR *dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;
} // namespace

namespace detail {

// Puts exactly one slash between folder and name unless the folder already ends in one; an empty
// folder gives "/name".
std::string Join(const std::string &folder, std::string_view name)
{
    std::string path = folder;
    if (path.empty() || path.back() != '/')
        path.push_back('/');
    path.append(name);
    return path;
}

// lstat, so a dangling link still counts as existing.
bool Exists(const std::string &path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Scans the folder for entries that fold to the same text as name; when several do, the bytewise
// smallest wins, so the choice does not depend on readdir order. An unreadable folder gives
// nothing.
std::optional<std::string> ListAndFind(const std::string &folder, std::string_view name)
{
    DirHandle dir(::opendir(folder.c_str()));
    if (!dir)
        return std::nullopt;
    auto wanted = FoldCase(name);
    std::optional<std::string> found;
    while (const dirent *entry = ::readdir(dir.get())) {
        std::string_view entryName = entry->d_name;
        // FoldCase keeps byte length, so a length mismatch can never fold equal and skips folding
        // most entries.
        if (entryName.size() != wanted.size() || FoldCase(entryName) != wanted)
            continue;
        if (!found || entryName < *found)
            found = std::string(entryName);
    }
    return found;
}

// Components before first are already covered by base (a UNC share). The direct check makes the
// common case one lstat. Otherwise each existing component is kept, a missing one is replaced by
// find's match, and once find has none the rest are appended unchanged, so the result names where
// the file would be. Example: base /d, components {Docs, A.txt}, with /d/docs/a.txt on disk: Docs
// becomes docs, then A.txt becomes a.txt.
std::string Resolve(const std::string &base, const std::vector<std::string> &components, size_t first,
                    const FindEntry &find)
{
    std::string direct = base;
    for (size_t i = first; i < components.size(); ++i)
        direct = Join(direct, components[i]);
    if (Exists(direct))
        return direct;
    std::string current = base;
    for (size_t i = first; i < components.size(); ++i) {
        auto candidate = Join(current, components[i]);
        if (Exists(candidate)) {
            current = std::move(candidate);
            continue;
        }
        auto match = find(current, components[i]);
        if (!match) {
            for (size_t j = i; j < components.size(); ++j)
                current = Join(current, components[j]);
            return current;
        }
        current = Join(current, *match);
    }
    return current;
}

// Among network mounts whose UNC name has the path's server and whose share components are a
// case-insensitive prefix of the path's, picks the one with most components, giving its mount
// point and that count. Example: mounts of //srv/pub and //srv/pub/docs with path \\srv\pub\docs\a
// give the second with count 2, so Resolve starts at a.
std::optional<std::pair<std::string, size_t>> ShareFolder(const std::vector<Mount> &mounts, const ParsedPath &path)
{
    std::optional<std::pair<std::string, size_t>> best;
    for (const auto &mount : mounts) {
        if (!IsNetworkFileSystem(mount.type))
            continue;
        auto unc = UncNameOf(mount);
        auto share = unc ? ParsePath(*unc) : std::nullopt;
        // The size check keeps std::equal within path.components.
        if (!share || !NamesEqual(share->server, path.server) || share->components.size() > path.components.size())
            continue;
        bool matches = std::equal(share->components.begin(), share->components.end(), path.components.begin(),
                                  [](const std::string &a, const std::string &b) { return NamesEqual(a, b); });
        // The later of two equal mounts is the one in force.
        if (matches && (!best || share->components.size() >= best->second))
            best.emplace(mount.mountPoint, share->components.size());
    }
    return best;
}

} // namespace detail

namespace {

using detail::Join;

std::string SystemMessage(int error) { return std::error_code(error, std::generic_category()).message(); }

// FindMount compares text, so a drive folder is made canonical (links and dots resolved) before it
// is matched against mount points.
std::optional<std::string> RealPath(const std::string &path)
{
    std::array<char, PATH_MAX> real{};
    if (::realpath(path.c_str(), real.data()) == nullptr)
        return std::nullopt;
    return std::string(real.data());
}

// stat follows links; an absent path, as from a failed LinuxPath, gives nothing, so callers can
// chain the two.
std::optional<struct stat> Stat(const std::optional<std::string> &path)
{
    struct stat info {};
    if (!path || ::stat(path->c_str(), &info) != 0)
        return std::nullopt;
    return info;
}

} // namespace

// The drive table is built once here; the mount table and block-device folder paths are kept and
// read again on every query that needs them.
FileSystem::FileSystem(Environment environment)
    : m_drives(DriveTable::FromEnvironment(environment)), m_mountTable(std::move(environment.mountTable)),
      m_sysBlock(std::move(environment.sysBlock))
{
}

std::vector<Mount> FileSystem::ReadMounts() const
{
    // The system's table is a link (/proc/self/mounts), read through it; only a regular file at its
    // end, never waited on, bounded.
    constexpr uint64_t kMaxMountTableBytes = 16u << 20;
    std::string text;
    // A failed read yields no mounts, so UNC paths then map nowhere and drive kinds come out
    // unknown.
    if (ReadPlainFile(m_mountTable, kMaxMountTableBytes, text, Links::Followed))
        return {};
    return ParseMountTable(text);
}

std::optional<std::pair<std::string, size_t>> FileSystem::ShareFolder(const ParsedPath &path) const
{
    return detail::ShareFolder(ReadMounts(), path);
}

// A path on no mapped drive and no mounted share gives nothing; a path that does not exist still
// gives the Linux path where it would be.
std::optional<std::string> FileSystem::LinuxPath(std::string_view path) const
{
    auto parsed = ParsePath(path);
    if (!parsed)
        return std::nullopt;
    if (parsed->root == ParsedPath::Root::Unc) {
        auto share = ShareFolder(*parsed);
        if (!share)
            return std::nullopt;
        return detail::Resolve(share->first, parsed->components, share->second, detail::ListAndFind);
    }
    auto folder = m_drives.Folder(parsed->drive);
    if (!folder)
        return std::nullopt;
    return detail::Resolve(*folder, parsed->components, 0, detail::ListAndFind);
}

// Text starting with / is taken as a Linux path and mapped through the drive table; anything else
// is parsed as a Windows path and written back canonically, e.g. c:/a/../b gives C:\b.
std::optional<std::string> FileSystem::WindowsPath(std::string_view path) const
{
    if (!path.empty() && path.front() == '/') {
        // Rejected here as ParsePath rejects it for Windows paths.
        if (path.find('\0') != std::string_view::npos)
            return std::nullopt;
        return m_drives.WindowsPathOf(path);
    }
    auto parsed = ParsePath(path);
    if (!parsed)
        return std::nullopt;
    return WindowsText(*parsed);
}

bool FileSystem::FileExists(std::string_view path) const
{
    auto info = Stat(LinuxPath(path));
    return info && S_ISREG(info->st_mode);
}

bool FileSystem::FolderExists(std::string_view path) const
{
    auto info = Stat(LinuxPath(path));
    return info && S_ISDIR(info->st_mode);
}

// A UNC path is remote when a network mount serves its share. A drive's folder must be a
// directory; its canonical path then picks the innermost mount, whose type and device decide the
// kind. A folder with no mount found is unknown.
int32_t FileSystem::DriveType(std::string_view path) const
{
    auto parsed = ParsePath(path);
    if (!parsed)
        return kDriveNoRootDir;
    if (parsed->root == ParsedPath::Root::Unc)
        return ShareFolder(*parsed) ? kDriveRemote : kDriveNoRootDir;
    auto folder = m_drives.Folder(parsed->drive);
    auto info = Stat(folder);
    if (!info || !S_ISDIR(info->st_mode))
        return kDriveNoRootDir;
    auto real = RealPath(*folder);
    auto mounts = ReadMounts();
    const Mount *mount = real ? FindMount(mounts, *real) : nullptr;
    return mount != nullptr ? MountDriveType(*mount, m_sysBlock) : kDriveUnknown;
}

// Only a bare drive such as x: qualifies. Its canonical folder must lie on a network mount; the
// result is the mount's UNC name plus the folder's path below the mount point with / turned into
// \. Example: folder /mnt/s/docs on mount /mnt/s from //srv/pub gives \\srv\pub\docs.
Result<std::string> FileSystem::RemoteName(std::string_view drive) const
{
    auto parsed = ParsePath(drive);
    if (!parsed || parsed->root != ParsedPath::Root::Drive || !parsed->components.empty())
        return Failure{"'" + std::string(drive) + "' is not a drive"};
    std::string name = DrivePath(drive);
    auto folder = m_drives.Folder(parsed->drive);
    if (!folder)
        return Failure{"Drive " + name + " is not mapped"};
    auto real = RealPath(*folder);
    if (!real)
        return Failure{"The folder of drive " + name + " (" + *folder + ") cannot be reached"};
    auto mounts = ReadMounts();
    const Mount *mount = FindMount(mounts, *real);
    if (mount == nullptr || !IsNetworkFileSystem(mount->type))
        return Failure{"Drive " + name + " is not a network drive"};
    auto unc = UncNameOf(*mount);
    if (!unc)
        return Failure{"The network mount of drive " + name + " (" + mount->source + ") names no server"};
    std::string_view below(*real);
    std::string_view point(mount->mountPoint);
    // Below the root mount point the whole path is kept; std::min keeps remove_prefix within
    // below.
    below.remove_prefix(point == "/" ? 0 : std::min(point.size(), below.size()));
    std::string remote = *unc;
    for (char c : below)
        remote.push_back(c == '/' ? '\\' : c);
    while (remote.size() > 2 && remote.back() == '\\')
        remote.pop_back();
    return remote;
}

bool FileSystem::IsNetworkPath(std::string_view path) const
{
    if (IsUncPath(path))
        return true;
    auto parsed = ParsePath(path);
    // Drive paths count only when DriveType finds a network mount for them.
    return parsed && parsed->root == ParsedPath::Root::Drive && DriveType(path) == kDriveRemote;
}

// Gives subfolders and regular files apart, without . and .., each sorted case-insensitively with
// a bytewise tie-break. Links and entries of unknown type are stat'ed through the folder's
// descriptor so a link counts as its target; dangling links and other kinds of entry are left out.
Result<Listing> FileSystem::ListFolder(std::string_view path) const
{
    auto folder = LinuxPath(path);
    if (!folder)
        return Failure{"Folder '" + std::string(path) + "' is not on any drive"};
    DirHandle dir(::opendir(folder->c_str()));
    if (!dir)
        return Failure{"Cannot read folder '" + std::string(path) + "': " + SystemMessage(errno)};
    Listing listing;
    int descriptor = ::dirfd(dir.get());
    for (;;) {
        // readdir returns null both at the end and on error; only errno cleared beforehand tells
        // the two apart.
        errno = 0;
        const dirent *entry = ::readdir(dir.get());
        if (entry == nullptr) {
            if (errno != 0)
                return Failure{"Cannot read folder '" + std::string(path) + "': " + SystemMessage(errno)};
            break;
        }
        std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        unsigned char type = entry->d_type;
        if (type == DT_LNK || type == DT_UNKNOWN) {
            struct stat info {};
            if (::fstatat(descriptor, entry->d_name, &info, 0) != 0)
                continue;
            type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_DIR)
            listing.folders.emplace_back(name);
        else if (type == DT_REG)
            listing.files.emplace_back(name);
    }
    auto byName = [](const std::string &a, const std::string &b) { return NameLess(a, b); };
    std::sort(listing.folders.begin(), listing.folders.end(), byName);
    std::sort(listing.files.begin(), listing.files.end(), byName);
    return listing;
}

// Device and inode of the target after following links, so two paths to the same folder compare
// equal.
std::optional<FolderIdentity> FileSystem::Identity(std::string_view path) const
{
    auto info = Stat(LinuxPath(path));
    if (!info)
        return std::nullopt;
    return FolderIdentity{static_cast<uint64_t>(info->st_dev), static_cast<uint64_t>(info->st_ino)};
}

// Only regular files have a size here; folders and other kinds give nothing.
std::optional<uint64_t> FileSystem::FileSize(std::string_view path) const
{
    auto info = Stat(LinuxPath(path));
    if (!info || !S_ISREG(info->st_mode))
        return std::nullopt;
    return static_cast<uint64_t>(info->st_size);
}

std::optional<FileTime> FileSystem::DateCreated(std::string_view path) const
{
    auto local = LinuxPath(path);
    if (!local)
        return std::nullopt;
    return CreationTime(*local);
}

std::string FileSystem::FileVersion(std::string_view path) const
{
    auto local = LinuxPath(path);
    // An unmapped path gives empty text.
    if (!local)
        return {};
    return files::FileVersion(*local);
}

} // namespace files
