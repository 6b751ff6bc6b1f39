// Runs a test in a folder and goes back afterwards: the installer opens its media relative to the
// current folder.
#pragma once

#include <filesystem>
#include <string>

namespace installer::test {

class ScopedCurrentFolder {
public:
    explicit ScopedCurrentFolder(const std::string &folder) : m_previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~ScopedCurrentFolder()
    {
        std::error_code ignored;
        std::filesystem::current_path(m_previous, ignored);
    }
    ScopedCurrentFolder(const ScopedCurrentFolder &) = delete;
    ScopedCurrentFolder &operator=(const ScopedCurrentFolder &) = delete;

private:
    std::filesystem::path m_previous;
};

} // namespace installer::test
