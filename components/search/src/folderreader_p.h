// Folders read relative to an open parent folder: a walk then costs the same at every depth and
// knows no path length limit.
#pragma once

#include "files/filedescriptor.h"
#include "files/filesystem.h"

#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace brcLocator {

// A folder as its inode tells it: which folder it is, when it last changed (its ctime, which every
// change of its entries moves), and whether a mount begins there (true when the file system cannot
// tell).
struct FolderState {
    files::FolderIdentity identity;
    timespec changed{};
    bool mountRoot = true;
};

// A folder's sub-folders and regular files as one read gave them, links followed; each name is
// followed by a NUL. A sub-folder that the listing gave as a link (or without its type) is marked
// by a "/" in front, which no name holds. The files come in no order, the folders in the order
// that Sort(FolderNames&) gives them.
struct FolderNames {
    std::string folders;
    std::string files;
    size_t fileCount = 0;
};

// A folder's sub-folders and regular files, links followed, each in the file system's listing
// order (case-insensitive by name, files::NameLess); sockets, pipes, devices and broken links are
// left out. The files' names are those of the FolderNames sorted, which must outlive them.
struct FolderEntries {
    struct SubFolder {
        std::string name;
        bool linked = false; // given as a link, or without its type
    };
    std::vector<SubFolder> folders;
    std::vector<std::string_view> files;
    size_t fileCount = 0;
};

class FolderReader {
public:
    // Opens a folder by its Linux path, or by name relative to an open folder; links followed.
    // Holds nothing when the folder cannot be opened.
    static files::FileDescriptor Open(const std::string &linuxPath);
    static files::FileDescriptor OpenAt(int parent, const std::string &name);
    static std::optional<FolderState> State(int folder);
    static std::optional<FolderState> StateAt(int parent, const std::string &name);

    // The entries of a folder opened for this read (read from where its descriptor stands), the
    // folders in their listing order; false when it cannot be read to its end.
    bool Read(int folder, FolderNames &names);
    // Both kinds of names in the listing order.
    void Sort(const FolderNames &names, FolderEntries &entries);
    // Read, then Sort; the files' names stay until the next Read or List.
    bool List(int folder, FolderEntries &entries);

private:
    struct Keyed {
        uint32_t key;    // where the folded name is in m_folded
        std::string_view name;
    };
    void SortKeyed(std::string_view block);

    std::vector<char> m_buffer;
    std::vector<Keyed> m_keyed;
    std::string m_folded; // the keys: each name folded, one after the other
    std::string m_sorted;
    FolderNames m_names;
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
