/*
 * Maps Windows drive letters to Linux folders and turns a Linux path into its Windows form. A
 * table comes from a drives text, from the dosdevices folder of a prefix, or, when neither is
 * given, holds only z:. Every route ends in the constructor, which canonicalizes the folders and
 * forces z: to the root. WindowsPathOf then picks the drive whose folder is the longest prefix of
 * the canonical path.
 */
#include "files/drives.h"

#include "com/text.h"
#include "files/paths.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace files {

namespace {

// Resolves links in the part of the folder that exists, and falls back to purely lexical
// normalization if that fails. Trailing slashes are trimmed but "/" itself is kept, so the prefix
// tests in WindowsPathOf compare like with like.
std::string Canonical(const std::string &folder)
{
    std::error_code error;
    auto canonical = fs::weakly_canonical(fs::path(folder), error);
    if (error)
        return fs::path(folder).lexically_normal().string();
    auto text = canonical.string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

std::optional<char> DriveLetter(std::string_view name)
{
    if (name.size() != 2 || name[1] != ':' || !std::isalpha(static_cast<unsigned char>(name[0])))
        return std::nullopt;
    return com::Lower(name[0]);
}

// What std::isspace takes for blanks in the "C" locale.
std::string_view Trim(std::string_view text) { return com::Trim(text, " \t\n\v\f\r"); }

} // namespace

DriveTable::DriveTable(std::vector<Drive> drives)
{
    // The map keeps one folder per letter, with the last one given winning, and yields the drives
    // sorted by letter. z: is always "/" whatever the input said, so every table has a drive for
    // any path.
    std::map<char, std::string> byLetter;
    for (auto &drive : drives) {
        if (drive.letter != 'z')
            byLetter[drive.letter] = Canonical(drive.folder);
    }
    byLetter['z'] = "/";
    for (auto &[letter, folder] : byLetter)
        m_drives.push_back({letter, std::move(folder)});
}

DriveTable DriveTable::Parse(std::string_view text, std::vector<std::string> *problems)
{
    std::vector<Drive> drives;
    size_t start = 0;
    // The <= lets the text after the last ';' be read, and an empty text gives one empty entry,
    // which is skipped. For "c: = /mnt/c;;x:rel" only c: is kept: ";;" gives an empty entry, and
    // x:rel, which has no '=', is reported.
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string_view::npos)
            end = text.size();
        auto entry = Trim(text.substr(start, end - start));
        start = end + 1;
        if (entry.empty())
            continue;
        auto equals = entry.find('=');
        auto letter = DriveLetter(Trim(entry.substr(0, equals)));
        auto folder = equals == std::string_view::npos ? std::string_view{} : Trim(entry.substr(equals + 1));
        if (!letter || folder.empty() || folder.front() != '/') {
            if (problems != nullptr)
                problems->push_back("Drive entry '" + std::string(entry) +
                                    "' is not a letter, a colon, '=' and an absolute folder");
            continue;
        }
        drives.push_back({*letter, std::string(folder)});
    }
    return DriveTable(std::move(drives));
}

DriveTable DriveTable::FromDosDevices(const std::string &folder)
{
    std::vector<Drive> drives;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        auto letter = DriveLetter(it->path().filename().string());
        if (!letter)
            continue;
        auto target = fs::read_symlink(it->path(), error);
        // Entries that are not links land here, and only the folders among them are kept, under
        // their own path.
        if (error) {
            // A plain folder named c: serves as well as a link.
            error.clear();
            if (fs::is_directory(it->path(), error))
                drives.push_back({*letter, it->path().string()});
            error.clear();
            continue;
        }
        // A relative link target is taken from the dosdevices folder, so ../drive_c becomes
        // <folder>/../drive_c before it is normalized lexically.
        if (target.is_relative())
            target = fs::path(folder) / target;
        drives.push_back({*letter, target.lexically_normal().string()});
    }
    return DriveTable(std::move(drives));
}

DriveTable DriveTable::FromEnvironment(const Environment &environment)
{
    if (environment.drives) {
        std::vector<std::string> problems;
        auto table = Parse(*environment.drives, &problems);
        table.m_problems = std::move(problems);
        return table;
    }
    std::string prefix;
    if (environment.winePrefix && !environment.winePrefix->empty())
        prefix = *environment.winePrefix;
    else if (environment.home && !environment.home->empty())
        prefix = *environment.home + "/.wine";
    if (prefix.empty())
        return DriveTable({});
    return FromDosDevices(prefix + "/dosdevices");
}

std::optional<std::string> DriveTable::Folder(char letter) const
{
    letter = com::Lower(letter);
    for (const auto &drive : m_drives) {
        if (drive.letter == letter)
            return drive.folder;
    }
    return std::nullopt;
}

std::string DriveTable::WindowsPathOf(std::string_view linuxPath) const
{
    auto canonical = Canonical(std::string(linuxPath));
    const Drive *best = nullptr;
    size_t bestLength = 0;
    for (const auto &drive : m_drives) {
        const auto &folder = drive.folder;
        // The z: root matches every path with length 0, so best is never null. The separator check
        // keeps /data from matching /database.
        bool holds = folder == "/" || canonical == folder ||
                     (canonical.size() > folder.size() && canonical.compare(0, folder.size(), folder) == 0 &&
                      canonical[folder.size()] == '/');
        if (!holds)
            continue;
        size_t length = folder == "/" ? 0 : folder.size();
        if (best == nullptr || length > bestLength) {
            best = &drive;
            bestLength = length;
        }
    }
    ParsedPath parsed;
    parsed.drive = best->letter;
    std::string_view rest(canonical);
    rest.remove_prefix(std::min(bestLength, rest.size()));
    // For c: at /w/drive_c and the path /w/drive_c/a/b, rest is "/a/b" and ParsePath sees
    // "c:/a/b". If that parse fails, only the drive root is written.
    auto reparsed = ParsePath("c:" + std::string(rest));
    if (reparsed)
        parsed.components = std::move(reparsed->components);
    return WindowsText(parsed);
}

} // namespace files
