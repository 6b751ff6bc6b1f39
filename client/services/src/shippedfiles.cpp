#include "services/shippedfiles.h"

#include "files/filedescriptor.h"
#include "files/wholefile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string_view>

namespace Kestrune {

namespace {

namespace fs = std::filesystem;

constexpr char RecordName[] = ".shipped";
// Written by the build beside the shipped files: their paths below the folder, one a line.
constexpr char ListName[] = ".shipped-files";
// Far above what the build ships: a list or a file past them is no list or file of ours.
constexpr uint64_t MaxListBytes = 1u << 20;
constexpr uint64_t MaxShippedBytes = 64u << 20;

// FNV-1a: a change to a copy shows as another value; nothing here needs more.
uint64_t ContentHash(std::string_view text)
{
    uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

std::map<std::string, uint64_t> ReadRecord(int folder)
{
    std::map<std::string, uint64_t> record;
    std::string text;
    if (files::ReadPlainFileAt(folder, RecordName, MaxListBytes, text))
        return record;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line(text.data() + start, end - start);
        const size_t space = line.find(' ');
        uint64_t hash = 0;
        if (space != std::string_view::npos &&
            std::from_chars(line.data(), line.data() + space, hash, 16).ptr == line.data() + space)
            record[std::string(line.substr(space + 1))] = hash;
        start = end + 1;
    }
    return record;
}

std::string RecordText(const std::map<std::string, uint64_t> &record)
{
    std::string text;
    char digits[17];
    for (const auto &[path, hash] : record) {
        const auto end = std::to_chars(digits, digits + sizeof digits, hash, 16).ptr;
        text += std::string(digits, end) + " " + path + "\n";
    }
    return text;
}

std::string Why(int error) { return std::strerror(error); }

// The folder `relative` below the open folder `base`, each step made when missing and opened
// without following a link, so that nothing below the data folder leads a copy out of it.
struct FolderBelow {
    files::FileDescriptor fd;
    bool link = false; // a step is a link: the user's, left alone as a copy the user changed
    std::string why;   // else why it cannot be opened
};

FolderBelow OpenFolderBelow(int base, const fs::path &relative)
{
    FolderBelow folder;
    folder.fd.Reset(::openat(base, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    int error = errno;
    for (const auto &step : relative) {
        if (!folder.fd)
            break;
        const auto open = [&] {
            return ::openat(folder.fd.Get(), step.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        };
        int fd = open();
        if (fd < 0 && errno == ENOENT && (::mkdirat(folder.fd.Get(), step.c_str(), 0755) == 0 || errno == EEXIST))
            fd = open();
        error = errno;
        // A link refused as no folder (ENOTDIR, or ELOOP on some systems) is told from a file in the way.
        struct stat info {};
        folder.link = fd < 0 && ::fstatat(folder.fd.Get(), step.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                      S_ISLNK(info.st_mode);
        folder.fd.Reset(fd);
    }
    if (!folder.fd && !folder.link)
        folder.why = Why(error);
    return folder;
}

// The paths the list names, each one or more steps below the folder; an entry that is not (empty
// steps, "." or "..", a leading "/") is reported and left out.
std::vector<fs::path> ShippedPaths(std::string_view list, const std::string &listPath, std::vector<std::string> &failed)
{
    std::vector<fs::path> paths;
    size_t start = 0;
    while (start < list.size()) {
        const size_t end = std::min(list.find('\n', start), list.size());
        const std::string_view line = list.substr(start, end - start);
        start = end + 1;
        if (line.empty())
            continue;
        const fs::path path(line);
        bool below = !path.is_absolute();
        for (const auto &step : path)
            below = below && !step.empty() && step != "." && step != "..";
        if (below)
            paths.push_back(path);
        else
            failed.push_back(listPath + ": \"" + std::string(line) + "\" is no file below the folder");
    }
    return paths;
}

} // namespace

std::vector<std::string> UpdateShippedFiles(const std::string &from, const std::string &to)
{
    std::vector<std::string> failed;
    std::error_code error;
    fs::create_directories(to, error);
    const files::FileDescriptor data(::open(to.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!data)
        return {to + ": " + Why(errno)};
    const files::FileDescriptor shippedFolder(::open(from.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!shippedFolder)
        return {from + ": " + Why(errno)};
    // Run from the folder it ships its files in, the program finds them where the copies would go.
    struct stat dataInfo {}, shippedInfo {};
    if (::fstat(data.Get(), &dataInfo) == 0 && ::fstat(shippedFolder.Get(), &shippedInfo) == 0 &&
        dataInfo.st_dev == shippedInfo.st_dev && dataInfo.st_ino == shippedInfo.st_ino)
        return {};
    // Only the files the list names are shipped: the folder may hold the user's own folders too
    // (installed into ~/.local, the shipped files' folder is the client's own, Data and Patches
    // beside them).
    const std::string listPath = (fs::path(from) / ListName).string();
    std::string list;
    if (const auto ec = files::ReadPlainFileAt(shippedFolder.Get(), ListName, MaxListBytes, list, files::Links::Followed))
        return {listPath + ": " + ec.message()};
    const std::vector<fs::path> shippedPaths = ShippedPaths(list, listPath, failed);

    // The data folder's lock, which the data stores' writers take too: held, no other writer is at
    // work here, so every temporary file of a copy is one that a killed update left, and goes.
    int lock = 0;
    do
        lock = ::flock(data.Get(), LOCK_EX);
    while (lock != 0 && errno == EINTR);
    const bool locked = lock == 0;
    if (locked)
        files::RemoveLeftovers(data.Get(), RecordName);
    std::map<std::string, uint64_t> record = ReadRecord(data.Get());
    const std::map<std::string, uint64_t> before = record;
    for (const fs::path &relative : shippedPaths) {
        const std::string target = (fs::path(to) / relative).string();
        std::string shipped;
        if (const auto ec = files::ReadPlainFileAt(shippedFolder.Get(), relative.string(), MaxShippedBytes, shipped,
                                                   files::Links::Followed)) {
            failed.push_back((fs::path(from) / relative).string() + ": " + ec.message());
            continue;
        }
        const FolderBelow below = OpenFolderBelow(data.Get(), relative.parent_path());
        const files::FileDescriptor &folder = below.fd;
        if (!folder) {
            if (!below.link)
                failed.push_back(target + ": " + below.why);
            continue;
        }
        const std::string name = relative.filename().string();
        if (locked)
            files::RemoveLeftovers(folder.Get(), name);
        const uint64_t shippedHash = ContentHash(shipped);
        struct stat info {};
        const bool exists = ::fstatat(folder.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
        if (exists) {
            // Only a plain file the program made, unchanged since, is written over.
            std::string copy;
            if (!S_ISREG(info.st_mode) || files::ReadPlainFileAt(folder.Get(), name, MaxShippedBytes, copy))
                continue;
            const uint64_t copyHash = ContentHash(copy);
            if (copyHash == shippedHash) {
                record[relative.string()] = shippedHash;
                continue;
            }
            const auto made = record.find(relative.string());
            if (made == record.end() || made->second != copyHash)
                continue;
        }
        if (const auto failure =
                files::ReplaceFileAt(folder.Get(), name, shipped, {.mode = 0644, .keepPermissions = exists}))
            failed.push_back(target + ": " + failure->error.message());
        else
            record[relative.string()] = shippedHash;
    }
    if (record != before) {
        if (const auto failure = files::ReplaceFileAt(data.Get(), RecordName, RecordText(record), {.mode = 0644}))
            failed.push_back((fs::path(to) / RecordName).string() + ": " + failure->error.message());
    }
    return failed;
}

} // namespace Kestrune
