#include "services/shippedfiles.h"

#include "files/wholefile.h"

#include <charconv>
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

std::map<std::string, uint64_t> ReadRecord(const fs::path &file)
{
    std::map<std::string, uint64_t> record;
    std::string text;
    if (files::ReadWholeFile(file, text))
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

} // namespace

std::vector<std::string> UpdateShippedFiles(const std::string &from, const std::string &to)
{
    std::vector<std::string> failed;
    const fs::path recordFile = fs::path(to) / RecordName;
    std::map<std::string, uint64_t> record = ReadRecord(recordFile);
    const std::map<std::string, uint64_t> before = record;
    std::error_code error;
    fs::recursive_directory_iterator walk(from, error);
    if (error)
        return {from};
    for (; walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        if (error) {
            failed.push_back(from);
            break;
        }
        if (!walk->is_regular_file(error))
            continue;
        const std::string relative = walk->path().lexically_relative(from).string();
        const fs::path target = fs::path(to) / relative;
        std::string shipped;
        if (files::ReadWholeFile(walk->path(), shipped)) {
            failed.push_back(target.string());
            continue;
        }
        const uint64_t shippedHash = ContentHash(shipped);
        std::string copy;
        const bool exists = fs::exists(fs::symlink_status(target, error));
        if (exists) {
            // Only a plain file the program made, unchanged since, is written over.
            if (!fs::is_regular_file(fs::symlink_status(target, error)) || files::ReadWholeFile(target, copy))
                continue;
            const uint64_t copyHash = ContentHash(copy);
            if (copyHash == shippedHash) {
                record[relative] = shippedHash;
                continue;
            }
            const auto made = record.find(relative);
            if (made == record.end() || made->second != copyHash)
                continue;
        } else {
            fs::create_directories(target.parent_path(), error);
        }
        if (files::ReplaceFile(target, shipped, {.mode = 0644, .keepPermissions = exists}))
            failed.push_back(target.string());
        else
            record[relative] = shippedHash;
    }
    if (record != before && files::ReplaceFile(recordFile, RecordText(record), {.mode = 0644}))
        failed.push_back(recordFile.string());
    return failed;
}

} // namespace Kestrune
