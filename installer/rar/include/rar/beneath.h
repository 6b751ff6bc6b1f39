// Paths below a folder, reached through folder handles one part at a time and never through a link:
// what the extraction writes, the roll-back and the uninstaller remove, and a link's target is
// resolved with. Handles keep names longer than PATH_MAX workable.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace unrar {

class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd();
    Fd(Fd &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Fd &operator=(Fd &&other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    int Get() const { return m_fd; }
    bool Valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

// The folder itself, links in its own path followed (it is the folder the user chose).
std::optional<Fd> OpenFolder(const std::string &path);

// The folder that holds the last of `parts`, below `root`, with no link followed; nothing when a
// part is missing, a link or no folder (errno says which).
std::optional<Fd> OpenParentBelow(int root, const std::vector<std::string> &parts);

// An entry name below the folder: there (a link counts as itself), or not.
bool ExistsBelow(int root, const std::string &name);

enum class Removal { Removed, Missing, Kept, Refused };
// Removes the entry below the folder: a file or link by unlinking it, a folder only when empty.
// Refused for a name that may leave the folder or runs through a link; Kept when it stays (a
// folder holding other files, a failed call).
Removal RemoveBelow(int root, const std::string &name);

// Whether a link `linkName` with `target` resolves inside the folder: its existing parts are
// followed through the links already there; a part not there yet may only be followed by parts
// that go down, so no link placed later can turn it outwards.
bool LinkStaysInside(int root, const std::string &linkName, const std::string &target);

} // namespace unrar
