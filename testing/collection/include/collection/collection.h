// A large collection made to order: a machine of installed games among many other files, the
// server's application data and patch entries that describe the games (and many more), and the
// truth of which version each installation is. The same shape and seed always give the same
// collection, and an application's description does not depend on how many others are made, so
// doubling the applications or the files keeps the installed games as they were.
//
// What Generate writes into its folder, which must be empty or not exist yet:
//   c/                        the drive C: (KESTRUNE_DRIVES "c:=<folder>/c"); the games lie in C:\Games
//   server/applicationdata.xml  the application data (root kst_applicationdata)
//   server/patchdata.xml      the patch entries of every application that has any (root update_data,
//                             one `a` per application), for the test server
//   truth.tsv                 one installation a line: folder, application, version (ReadTruth)
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace collection {

struct Shape {
    uint64_t seed = 1;
    int games = 500;           // games installed; about 1 % of them a second time elsewhere
    int64_t files = 1'000'000; // files on the drive in all, the games' included
    int applications = 20'000; // applications in the data, the installed games among them
    int filesPerGame = 300;    // the mean; each game has between half and one and a half times it
    int threads = 4;           // writers; the collection is the same whatever their number
    // Of the 20 names that many games' folders share (readme.txt, unins000.exe, binkw32.dll ...),
    // how many the data and the drive's other files use: fewer make each one commoner, named by
    // more applications and lying in more folders.
    int sharedNames = 20;
};

// One installed copy of an application: where it lies and which version it is.
struct Installation {
    std::string folder; // the drive form as on disk, with a trailing backslash: C:\Games\Harbour Siege\ .
    int appId = 0;
    int versionId = 0;
    std::string versionName;
    std::string appName;
};

struct Summary {
    int64_t files = 0;         // on the drive
    int64_t folders = 0;       // on the drive, its root included
    int64_t bytes = 0;         // in its files
    int64_t gameFiles = 0;     // below C:\Games
    int installations = 0;
    int applications = 0;
    int versions = 0;
    int updates = 0;
    int64_t dataBytes = 0;     // of applicationdata.xml
};

// Writes the collection into `folder` (see above). Throws std::runtime_error when the folder is
// not empty, when the files cannot hold the games, or when a write fails.
Summary Generate(const std::filesystem::path &folder, const Shape &shape);

// The installations of a truth file, in its order. Throws std::runtime_error when it cannot be
// read or a line is not an installation.
std::vector<Installation> ReadTruth(const std::filesystem::path &file);

} // namespace collection
