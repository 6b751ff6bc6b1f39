// Folders read relative to an open parent folder: a walk then costs the same at every depth and
// knows no path length limit.
#pragma once

#include "files/filedescriptor.h"
#include "files/filesystem.h"

#include <optional>
#include <string>
#include <vector>

namespace brcLocator {

// A folder's sub-folders and regular files, links followed, each in the file system's listing
// order (case-insensitive by name, files::NameLess); sockets, pipes, devices and broken links are
// left out.
struct FolderEntries {
    std::vector<std::string> folders;
    std::vector<std::string> files;
    size_t fileCount = 0; // the files, also when their names were not asked for
};

class FolderReader {
public:
    // Opens a folder by its Linux path, or by name relative to an open folder; links followed.
    // Holds nothing when the folder cannot be opened.
    static files::FileDescriptor Open(const std::string &linuxPath);
    static files::FileDescriptor OpenAt(int parent, const std::string &name);
    static std::optional<files::FolderIdentity> Identity(int folder);
    static std::optional<files::FolderIdentity> IdentityAt(int parent, const std::string &name);

    // The entries of a folder opened for this listing (read from where its descriptor stands);
    // false when it cannot be read to its end. Without `fileNames`
    // only the files' count is filled in.
    bool List(int folder, FolderEntries &entries, bool fileNames = true);

private:
    struct Keyed {
        std::string key; // the folded name
        std::string name;
    };
    void Sort(std::vector<Keyed> &keyed, std::vector<std::string> &names);

    std::vector<char> m_buffer;
    std::vector<Keyed> m_folders;
    std::vector<Keyed> m_files;
};

// The open folders from a walk's top folder down to the current one. Past kOpenDepth a folder
// gives up its descriptor while it walks a sub-folder and opens again by name afterwards, so that
// a walk holds a bounded number of descriptors at any depth.
class FolderDescent {
public:
    static constexpr size_t kOpenDepth = 256;

    explicit FolderDescent(files::FileDescriptor top) : m_top(std::move(top)) {}
    int Top() const { return m_top.Get(); }
    // Enters the sub-folder `name` of the current folder (whose descriptor is `current`); `last`
    // tells that the current folder has no further sub-folders to open, so it lets go of its own.
    void Enter(files::FileDescriptor &current, const std::string &name, bool last);
    // Leaves the sub-folder; `current` is opened again when it was given up and more is to come.
    // False when it could not be.
    bool Leave(files::FileDescriptor &current, bool last);

private:
    files::FileDescriptor m_top;
    std::vector<const std::string *> m_names; // below the top folder, each alive in its caller
};

} // namespace brcLocator
