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

bool Before(const timespec &a, const timespec &b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

bool Same(const timespec &a, const timespec &b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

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

size_t FolderTable::SlotOf(const files::FolderIdentity &identity) const
{
    // splitmix64's finisher: inode numbers come in strides (folders spread over block groups), so
    // every bit must reach the low ones.
    uint64_t hash = identity.inode ^ (identity.device * 0x9E3779B97F4A7C15ull);
    hash = (hash ^ (hash >> 30)) * 0xBF58476D1CE4E5B9ull;
    hash = (hash ^ (hash >> 27)) * 0x94D049BB133111EBull;
    hash ^= hash >> 31;
    const size_t mask = m_slots.size() - 1;
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask)
        if (m_slots[slot].number == None || m_slots[slot].identity == identity)
            return slot;
}

uint32_t FolderTable::Find(const files::FolderIdentity &identity) const
{
    return m_slots.empty() ? None : m_slots[SlotOf(identity)].number;
}

bool FolderTable::Insert(const files::FolderIdentity &identity, uint32_t number)
{
    if (2 * (m_used + 1) > m_slots.size()) {
        std::vector<Slot> old(m_slots.empty() ? 1024 : 2 * m_slots.size());
        old.swap(m_slots);
        for (const Slot &slot : old)
            if (slot.number != None)
                m_slots[SlotOf(slot.identity)] = slot;
    }
    Slot &slot = m_slots[SlotOf(identity)];
    if (slot.number != None)
        return false;
    slot = {identity, number};
    ++m_used;
    return true;
}

void FolderTable::Clear()
{
    m_slots.clear();
    m_used = 0;
}

bool FolderVisits::Enter(const files::FolderIdentity &identity, bool plain)
{
    if (!m_looking) {
        if (plain) {
            m_noted.push_back(identity);
            return true;
        }
        m_looking = true;
        for (const auto &noted : m_noted)
            m_table.Insert(noted);
        m_noted = {};
    }
    return m_table.Insert(identity);
}

void FolderSnapshots::Begin(timespec now)
{
    Clear();
    m_start = now;
}

const FolderNames *FolderSnapshots::Keep(const FolderState &state, FolderNames &&names)
{
    Kept &kept = m_kept.emplace_back();
    kept.state = state;
    kept.trusted = Before(state.changed, m_start);
    if (!kept.trusted)
        return nullptr;
    kept.names = std::move(names);
    return &kept.names;
}

const FolderNames *FolderSnapshots::Find(const FolderState &state)
{
    size_t at = m_next;
    if (at >= m_kept.size() || !(m_kept[at].state.identity == state.identity)) {
        if (!m_indexed) {
            for (size_t i = 0; i < m_kept.size(); ++i)
                m_index.Insert(m_kept[i].state.identity, static_cast<uint32_t>(i));
            m_indexed = true;
        }
        const uint32_t found = m_index.Find(state.identity);
        if (found == FolderTable::None)
            return nullptr;
        at = found;
    }
    m_next = at + 1;
    const Kept &kept = m_kept[at];
    return kept.trusted && Same(kept.state.changed, state.changed) ? &kept.names : nullptr;
}

void FolderSnapshots::Clear()
{
    m_kept.clear();
    m_index.Clear();
    m_indexed = false;
    m_next = 0;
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
