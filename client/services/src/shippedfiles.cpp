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
    if (files::ReadWholeFileAt(folder, RecordName, text))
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

} // namespace

std::vector<std::string> UpdateShippedFiles(const std::string &from, const std::string &to)
{
    std::vector<std::string> failed;
    std::error_code error;
    fs::create_directories(to, error);
    const files::FileDescriptor data(::open(to.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!data)
        return {to + ": " + Why(errno)};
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
    fs::recursive_directory_iterator walk(from, error);
    if (error)
        return {from + ": " + error.message()};
    for (; walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        if (error) {
            failed.push_back(from + ": " + error.message());
            break;
        }
        if (!walk->is_regular_file(error))
            continue;
        const fs::path relative = walk->path().lexically_relative(from);
        const std::string target = (fs::path(to) / relative).string();
        std::string shipped;
        if (const auto ec = files::ReadWholeFile(walk->path(), shipped)) {
            failed.push_back(walk->path().string() + ": " + ec.message());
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
            if (!S_ISREG(info.st_mode) || files::ReadWholeFileAt(folder.Get(), name, copy, O_NOFOLLOW))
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
