// Writes RAR 4 archives whose entries are stored (method "store", no compression): enough for the
// installer's packages in tests and on the sample disk, and for broken ones (a wrong CRC, a file
// cut short) that the extraction must refuse.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rar4 {

struct Entry {
    enum Kind { File, Directory, Symlink };
    std::string name;    // as stored; "\" or "/" between folders
    std::string data;    // file contents, or a link's target
    Kind kind = File;
    bool badCrc = false; // store a CRC that does not match the data
};

std::string Archive(const std::vector<Entry> &entries);

// Writes the archive; truncateTo cuts the file after that many bytes. False when it cannot write.
bool WriteArchive(const std::string &path, const std::vector<Entry> &entries,
                  size_t truncateTo = static_cast<size_t>(-1));

} // namespace rar4
