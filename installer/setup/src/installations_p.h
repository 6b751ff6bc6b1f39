// What the parts of Installations share: the places of a path, and the walks below them.
#pragma once

#include "files/beneath.h"
#include "setup/installations.h"

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace installer {

// Where a path of an installation is reached from, and what it is to the installation.
struct Installations::Place {
    enum Kind { Inside, InstallFolder, Above, Desktop, Menu } kind;
    std::string root; // opened as the user named it, links in it followed
    std::string relative; // below the root, every part opened without following a link
    bool folderOnly;
    // The first part below the install folder: from there on no mount is crossed.
    size_t mountsFrom = files::kAnyMount;
};

// One entry of a removal as Remove plans it.
struct Installations::Planned {
    std::string path;  // where it is removed, or written anew for another installation
    std::string named; // as the record names it
    RecordEntry entry;
    Place place;
    std::optional<Owner> owner = {}; // another installation's still: its shortcut is written anew for it
};

// What Remove does with its entries, decided before anything changes.
struct Installations::RemovalPlan {
    std::vector<Planned> removals; // in the entries' order
    std::vector<Planned> shared;   // another installation keeps them
    RemovalReport report;          // what stays, and why, so far
    std::set<std::string> listed;  // every path the installation's record lists, and the entries given
    std::set<std::string> links;   // of those, the ones the extraction made as links
    std::set<std::string> seen;    // the entries given, but those an earlier run keeps
};

// The path is the folder or lies in it.
bool Within(const std::string &path, const std::string &folder);
std::string Leaf(const std::string &path);
std::string Parent(const std::string &path);
// The path below the folder it lies in, without a leading "/".
std::string Below(const std::string &path, const std::string &folder);

// The folder that paths of and around an installation are reached from: the home as the user's
// environment names it (links in its own path are the user's), else the root.
std::string RootOf(const std::string &path, const std::filesystem::path &homeFolder);

// The folder that holds the last of `parts` below the folder `root`, which is opened as named; from
// part `mountsFrom` on, a folder another file system is mounted on is not entered (a place's).
files::Reached OpenParentAt(const std::string &root, const std::vector<std::string> &parts,
                            size_t mountsFrom = files::kAnyMount);
// The folder that `parts` name below `root`.
files::Reached OpenFolderAt(const std::string &root, const std::vector<std::string> &parts,
                            size_t mountsFrom = files::kAnyMount);
// A regular file, no link.
bool IsPlainFileAt(int fd, const std::string &name);

} // namespace installer
