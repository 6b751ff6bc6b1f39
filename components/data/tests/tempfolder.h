// A fresh folder per test, removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

class TempFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The six X characters must end the pattern, because mkdtemp rewrites them in place in the
        // buffer and creates the folder.
        std::string pattern = (std::filesystem::temp_directory_path() / "kstData-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        // The path is taken only after mkdtemp has filled in the name.
        m_folder = pattern;
    }
    // Removes the folder together with everything the test left in it.
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    std::string PathOf(const std::string &name) const { return (m_folder / name).string(); }
    const std::filesystem::path &Folder() const { return m_folder; }

    static std::string Bytes(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        // Reads the whole file as raw bytes. A file that cannot be opened gives an empty string.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void Put(const std::string &path, const std::string &bytes)
    {
        // The temporary stream truncates the file and closes at the end of the statement, so the
        // bytes are on disk when Put returns.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    size_t EntryCount() const
    {
        // Counts only the folder's direct entries, not what lies in its subfolders.
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(m_folder), {}));
    }

private:
    std::filesystem::path m_folder;
};
