#include "folderreader_p.h"

#include "files/paths.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace brcLocator {

namespace {

constexpr size_t BufferSize = 64 * 1024;
constexpr char LinkMark = '/';

std::optional<FolderState> StateOf(int dirfd, const char *path, int flags)
{
    struct statx info {};
    if (::statx(dirfd, path, flags, STATX_INO | STATX_CTIME, &info) != 0)
        return std::nullopt;
    FolderState state;
    state.identity = {static_cast<uint64_t>(makedev(info.stx_dev_major, info.stx_dev_minor)), info.stx_ino};
    state.changed = {static_cast<time_t>(info.stx_ctime.tv_sec), static_cast<long>(info.stx_ctime.tv_nsec)};
    state.mountRoot = (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) == 0 ||
                      (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    return state;
}

} // namespace

files::FileDescriptor FolderReader::Open(const std::string &linuxPath)
{
    return files::FileDescriptor(::open(linuxPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

files::FileDescriptor FolderReader::OpenAt(int parent, const std::string &name)
{
    return files::FileDescriptor(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

std::optional<FolderState> FolderReader::State(int folder) { return StateOf(folder, "", AT_EMPTY_PATH); }

std::optional<FolderState> FolderReader::StateAt(int parent, const std::string &name)
{
    return StateOf(parent, name.c_str(), 0);
}

bool FolderReader::Read(int folder, FolderNames &names)
{
    names.folders.clear();
    names.files.clear();
    names.fileCount = 0;
    m_buffer.resize(BufferSize);
    for (;;) {
        const ssize_t got = ::getdents64(folder, m_buffer.data(), m_buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        for (ssize_t at = 0; at < got;) {
            const auto *entry = reinterpret_cast<const struct dirent64 *>(m_buffer.data() + at);
            at += entry->d_reclen;
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            unsigned char type = entry->d_type;
            bool linked = false;
            // Only links and file systems that do not give the type need a look at the entry.
            if (type == DT_LNK || type == DT_UNKNOWN) {
                struct stat info {};
                if (::fstatat(folder, entry->d_name, &info, 0) != 0)
                    continue;
                type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
                linked = true;
            }
            if (type == DT_DIR) {
                if (linked)
                    names.folders.push_back(LinkMark);
                names.folders.append(name).push_back('\0');
            } else if (type == DT_REG) {
                names.files.append(name).push_back('\0');
                ++names.fileCount;
            }
        }
    }
    // The walk takes the folders in this order: sorted here, once, where they are read.
    SortKeyed(names.folders);
    m_sorted.clear();
    for (const Keyed &entry : m_keyed)
        m_sorted.append(entry.name).push_back('\0');
    names.folders.swap(m_sorted);
    return true;
}

void FolderReader::SortKeyed(std::string_view block)
{
    m_keyed.clear();
    m_folded.clear();
    const auto bare = [](std::string_view name) { return name.front() == LinkMark ? name.substr(1) : name; };
    for (size_t start = 0; start < block.size();) {
        const size_t end = block.find('\0', start);
        const std::string_view entry = block.substr(start, end - start);
        m_keyed.push_back({static_cast<uint32_t>(m_folded.size()), entry});
        m_folded += files::FoldCase(bare(entry));
        start = end + 1;
    }
    // The same order as files::NameLess, with each name folded once; the mark plays no part.
    // Folding keeps a name's length.
    const std::string_view folded = m_folded;
    std::sort(m_keyed.begin(), m_keyed.end(), [&](const Keyed &a, const Keyed &b) {
        const std::string_view nameA = bare(a.name);
        const std::string_view nameB = bare(b.name);
        if (const int order = folded.substr(a.key, nameA.size()).compare(folded.substr(b.key, nameB.size()));
            order != 0)
            return order < 0;
        return nameA < nameB;
    });
}

void FolderReader::Sort(const FolderNames &names, FolderEntries &entries)
{
    entries.folders.clear();
    entries.files.clear();
    const std::string_view folders = names.folders;
    for (size_t start = 0; start < folders.size();) {
        const size_t end = folders.find('\0', start);
        const std::string_view entry = folders.substr(start, end - start);
        const bool linked = entry.front() == LinkMark;
        entries.folders.push_back({std::string(linked ? entry.substr(1) : entry), linked});
        start = end + 1;
    }
    SortKeyed(names.files);
    entries.files.reserve(m_keyed.size());
    for (const Keyed &entry : m_keyed)
        entries.files.push_back(entry.name);
    entries.fileCount = names.fileCount;
}

bool FolderReader::List(int folder, FolderEntries &entries)
{
    if (!Read(folder, m_names))
        return false;
    Sort(m_names, entries);
    return true;
}

void FolderDescent::Enter(files::FileDescriptor &current, const std::string &name, bool last)
{
    m_names.push_back(&name);
    if (last || m_names.size() > kOpenDepth)
        current.Reset();
}

bool FolderDescent::Leave(files::FileDescriptor &current, bool last)
{
    m_names.pop_back();
    if (current || last)
        return true;
    files::FileDescriptor folder(::dup(m_top.Get()));
    for (const std::string *name : m_names) {
        if (!folder)
            return false;
        folder = FolderReader::OpenAt(folder.Get(), *name);
    }
    current = std::move(folder);
    return static_cast<bool>(current);
}

} // namespace brcLocator
