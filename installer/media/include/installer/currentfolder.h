// The current folder changed for a scope and given back at its end: the installer opens its media
// relative to the current folder, so the programs and tests that draw a disk run inside it.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace installer {

class CurrentFolder {
public:
    explicit CurrentFolder(const std::string &folder) : m_previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~CurrentFolder()
    {
        std::error_code ignored;
        std::filesystem::current_path(m_previous, ignored);
    }
    CurrentFolder(const CurrentFolder &) = delete;
    CurrentFolder &operator=(const CurrentFolder &) = delete;

private:
    std::filesystem::path m_previous;
};

} // namespace installer
