// What goes where on the drive: a game's installation folder, and the other files around the
// games, each planned as a tree of its own that one writer makes.
#pragma once

#include "catalogue_p.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace collection::detail {

struct PlannedFile {
    std::string name;
    FileContent content;
};

struct PlannedFolder {
    std::string path; // below the tree's base, "/" between parts; "" for the base itself
    std::vector<PlannedFile> files;
};

struct Tree {
    std::string base; // below the drive's root, "/" between parts
    std::vector<PlannedFolder> folders; // every folder after the one it lies in
};

// Folders and files of one tree, named as on a drive that ignores letter case: a second folder or
// file whose name differs from one there only in case is the same one.
class TreeBuilder {
public:
    TreeBuilder();
    // The folder at `path` ("Data/Maps"), made with the folders above it where they are missing;
    // returns its path as first spelled.
    std::string Folder(const std::string &path);
    // False when the folder already holds a file of that name.
    bool AddFile(const std::string &folder, std::string name, const FileContent &content);
    bool HasFolder(const std::string &path) const;
    Tree Take(std::string base);

private:
    std::vector<PlannedFolder> m_folders;
    std::vector<std::set<std::string>> m_names; // each folder's file names, lower case
    std::map<std::string, size_t> m_index;      // by lower-case path
};

// One installed copy of a game: its version, its folder below the drive's root and how many files
// it holds besides the ones that its version names.
struct InstallationPlan {
    const Application *app = nullptr;
    const Version *version = nullptr;
    std::string base;
    int contentFiles = 0;
};
// Two copies of a game hold the same content files; the files their versions name may differ.
Tree PlanInstallation(uint64_t seed, const InstallationPlan &plan);

// The parts of the drive beside C:\Games, and the share of the other files each one holds.
struct Area {
    const char *root;
    int share;
};
inline constexpr Area kAreas[] = {{"Windows", 25},
                                  {"Program Files", 30},
                                  {"Users/Ann/Documents", 20},
                                  {"Users/Ann/AppData/Local", 10},
                                  {"Archive", 15}};
// One branch of an area: `files` files in folders wide and deep below `base`, now and then one of
// the first `sharedNames` names that many games share among them.
Tree PlanOtherFiles(uint64_t seed, int area, int branch, std::string base, int64_t files, int sharedNames);
// The folder below an area's root that branch `branch` fills.
std::string BranchBase(uint64_t seed, int area, int branch);

} // namespace collection::detail
