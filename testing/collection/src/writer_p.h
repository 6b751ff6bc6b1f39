// Writes planned trees onto the disk with as few system calls as a file allows: folders made
// relative to their tree's folder, an empty file by one mknodat, any other by one open, its
// writes and a close. Nothing that exists is written over.
#pragma once

#include "layout_p.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>

namespace collection::detail {

struct Counts {
    std::atomic<int64_t> files = 0;
    std::atomic<int64_t> folders = 0;
    std::atomic<int64_t> bytes = 0;
};

// An open folder, closed when it goes.
class FolderHandle {
public:
    explicit FolderHandle(const std::filesystem::path &path);
    FolderHandle(const FolderHandle &parent, const std::string &relative);
    ~FolderHandle();
    FolderHandle(const FolderHandle &) = delete;
    FolderHandle &operator=(const FolderHandle &) = delete;
    int Fd() const { return m_fd; }

private:
    int m_fd = -1;
};

// Makes the folders of `path` (below `drive`, "/" between parts) that do not exist yet.
void MakeFolders(const FolderHandle &drive, const std::string &path, Counts &counts);
// Writes the tree; its base must not exist yet, the folders above it must.
void WriteTree(const FolderHandle &drive, const Tree &tree, const Pool &pool, Counts &counts);

// Runs work(0) ... work(count - 1) on `threads` threads; the first exception thrown is rethrown
// once every thread has stopped.
void ParallelFor(size_t count, int threads, const std::function<void(size_t)> &work);

} // namespace collection::detail
