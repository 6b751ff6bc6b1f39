// The applications of the data: their names, versions, the files that tell the versions apart
// with the properties the data gives for them, and their patches. Application `index` depends on
// the seed and on the applications before it alone, so a longer catalogue starts with the same
// applications as a shorter one.
#pragma once

#include "content_p.h"
#include "random_p.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace collection::detail {

enum class Kind { Program, Library, Archive, Text };

// A file of an application that some of its versions name.
struct AppFile {
    int id = 0;          // f_id, the same in every version that names the file
    std::string name;    // as the installer writes it (letter case mixed)
    std::string folder;  // below the installation folder, as on disk with "\" between parts; "" at its top
    Kind kind = Kind::Text;
    int weight = 0;      // f_weight
};

// A file as one version has it: which of the application's files, in which revision (a revision
// is the same bytes in every version that has it).
struct VersionFile {
    int file = 0; // index into Application::files
    int revision = 0;
};

struct Version {
    int id = 0;
    std::string name;
    int seq = 0;
    int cid = 0; // country version, 0 for every country
    std::vector<VersionFile> files;
};

struct Update {
    int id = 0;
    int startSeq = 0;
    int endSeq = 0;
    int cid = 0;
    int64_t size = 0;
    std::string fileName;
};

struct Application {
    int index = 0;
    int id = 0;
    std::string name;
    int category = 0;
    int entryType = 1; // 1 full, 2 demo
    int parent = 0;
    std::vector<AppFile> files;
    std::vector<Version> versions;
    std::vector<Update> updates;
    bool notes = false; // a link to its patch notes
};

// Titles and program names already given, lower case, so that each is given once.
struct Taken {
    std::set<std::string> titles;
    std::set<std::string> programs;
    std::map<int, int> demos; // the demo's index by its full game's
};

// `sharedNames`: how many of the names many games share its versions may name (Shape::sharedNames).
Application MakeApplication(uint64_t seed, int index, const std::vector<Application> &before, Taken &taken,
                            int sharedNames);

// The bytes of a file in one revision (its checksum aside, which Crc gives).
FileContent ContentOf(uint64_t seed, const Application &app, int file, int revision);

// The properties the data gives for a file: p_type, p_weight and the value to write, given the
// file's content and its checksum.
struct Property {
    int type = 0;
    int weight = 0;
    std::string value;
};
std::vector<Property> PropertiesOf(const AppFile &file, const FileContent &content, uint32_t crc);

} // namespace collection::detail
