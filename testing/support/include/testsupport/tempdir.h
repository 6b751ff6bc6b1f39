// A unique folder for one test, removed with everything in it when the object goes.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>

namespace testsupport {

class TempDir {
public:
    explicit TempDir(const std::string &prefix = "kestrune-test")
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
        // The real path, so that paths the code under test resolves compare equal to ours.
        m_path = std::filesystem::canonical(pattern).string();
    }
    ~TempDir()
    {
        // A test may leave folders without permissions (chmod 000): give them back first, or
        // remove_all cannot go into them.
        std::error_code ignored;
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ignored);
        for (std::filesystem::recursive_directory_iterator it(
                 m_path, std::filesystem::directory_options::skip_permission_denied, ignored), end;
             it != end; it.increment(ignored)) {
            if (!it->is_symlink(ignored))
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ignored);
        }
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &Path() const { return m_path; }
    std::string operator/(const std::string &relative) const { return m_path + "/" + relative; }

    // Makes the file and the folders above it; returns its path.
    std::string Write(const std::string &relative, const std::string &content = "") const
    {
        const auto path = *this / relative;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        WriteFile(path, content);
        return path;
    }
    // Makes the folder and the folders above it; returns its path.
    std::string Folder(const std::string &relative) const
    {
        const auto path = *this / relative;
        std::filesystem::create_directories(path);
        return path;
    }

    static std::string ReadFile(const std::filesystem::path &path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void WriteFile(const std::filesystem::path &path, const std::string &content)
    {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    }

private:
    std::string m_path;
};

} // namespace testsupport
