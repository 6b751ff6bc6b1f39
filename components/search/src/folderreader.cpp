#include "folderreader_p.h"

#include "files/paths.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace brcLocator {

namespace {

constexpr size_t BufferSize = 64 * 1024;

std::optional<files::FolderIdentity> IdentityOf(const struct stat &info)
{
    return files::FolderIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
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

std::optional<files::FolderIdentity> FolderReader::Identity(int folder)
{
    struct stat info {};
    if (::fstat(folder, &info) != 0)
        return std::nullopt;
    return IdentityOf(info);
}

std::optional<files::FolderIdentity> FolderReader::IdentityAt(int parent, const std::string &name)
{
    struct stat info {};
    if (::fstatat(parent, name.c_str(), &info, 0) != 0)
        return std::nullopt;
    return IdentityOf(info);
}

bool FolderReader::List(int folder, FolderEntries &entries, bool fileNames)
{
    entries.folders.clear();
    entries.files.clear();
    entries.fileCount = 0;
    m_folders.clear();
    m_files.clear();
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
            // Only links and file systems that do not give the type need a look at the entry.
            if (type == DT_LNK || type == DT_UNKNOWN) {
                struct stat info {};
                if (::fstatat(folder, entry->d_name, &info, 0) != 0)
                    continue;
                type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
            }
            if (type == DT_DIR)
                m_folders.push_back({files::FoldCase(name), std::string(name)});
            else if (type == DT_REG && fileNames)
                m_files.push_back({files::FoldCase(name), std::string(name)});
            else if (type == DT_REG)
                ++entries.fileCount;
        }
    }
    Sort(m_folders, entries.folders);
    Sort(m_files, entries.files);
    entries.fileCount += entries.files.size();
    return true;
}

void FolderReader::Sort(std::vector<Keyed> &keyed, std::vector<std::string> &names)
{
    // The same order as files::NameLess, with each name folded once.
    std::sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        if (const int order = a.key.compare(b.key); order != 0)
            return order < 0;
        return a.name < b.name;
    });
    names.reserve(keyed.size());
    for (auto &entry : keyed)
        names.push_back(std::move(entry.name));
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
