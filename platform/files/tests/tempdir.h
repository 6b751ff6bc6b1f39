// A unique folder for one test, removed afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// Copying is deleted, so exactly one object owns and removes each folder.
class TempDir {
public:
    TempDir()
    {
        // mkdtemp replaces the six X's in place in the string's buffer and creates the folder.
        std::string pattern = (std::filesystem::temp_directory_path() / "files-test-XXXXXX").string();
        char *made = ::mkdtemp(pattern.data());
        // The canonical form resolves links in the temp path, so paths built from it match the
        // resolved paths that lookups return.
        m_path = std::filesystem::canonical(made != nullptr ? made : ".").string();
    }
    ~TempDir()
    {
        std::error_code ignored;
        // Owner permissions are restored first so that folders a test made unreadable can still be
        // emptied; errors are ignored so the destructor never throws.
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &Path() const { return m_path; }
    // Joins with '/' without normalizing, so relative may hold subfolders but should not start
    // with '/'.
    std::string operator/(const std::string &relative) const { return m_path + "/" + relative; }

    // Makes the file and its folders.
    std::string Write(const std::string &relative, const std::string &content = "") const
    {
        auto path = *this / relative;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // Opening an existing file truncates it, and binary mode writes the bytes unchanged.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    std::string Folder(const std::string &relative) const
    {
        auto path = *this / relative;
        std::filesystem::create_directories(path);
        return path;
    }

private:
    std::string m_path;
};

// The Windows text of a Linux path under Z:.
inline std::string ZPath(std::string linuxPath)
{
    for (auto &c : linuxPath)
        if (c == '/')
            c = '\\';
    // For example, "/tmp/a" becomes "Z:\tmp\a".
    return "Z:" + linuxPath;
}
