// The found-files table of a comparison: one row per file of the search data document, looked up
// by the file's encoded name. An in-memory table of our own with one hash index, on
// EncodedFilename; rows are only added.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace xml {
class Document;
}

namespace brcLocator {

struct FoundFile {
    int32_t FileID = 0;
    std::string Machine;
    std::string EncodedMachine;
    bool LocalMachine = false;
    std::string Drive;
    std::string EncodedDrive;
    std::string Folder;        // lower-cased
    std::string EncodedFolder; // lower-cased
    std::string Filename;      // lower-cased
    std::string EncodedFilename; // lower-cased; the index
    std::string FullPath;
};

class FoundFiles {
public:
    FoundFiles() = default;
    // The index points into the rows, which a move leaves where they are and a copy would not.
    FoundFiles(FoundFiles &&) = default;
    FoundFiles &operator=(FoundFiles &&) = default;
    FoundFiles(const FoundFiles &) = delete;
    FoundFiles &operator=(const FoundFiles &) = delete;

    void AddNew(FoundFile row);
    // The rows whose EncodedFilename equals `encodedFilename`, in the order they were added.
    std::vector<const FoundFile *> Filter(std::string_view encodedFilename) const;
    size_t RecordCount() const { return m_rows.size(); }

private:
    static constexpr size_t None = static_cast<size_t>(-1);
    struct Chain {
        size_t first;
        size_t last;
    };
    // Rows never move, so the index can key on their own EncodedFilename; rows of one name are
    // chained in the order added.
    std::deque<FoundFile> m_rows;
    std::deque<size_t> m_next;
    std::unordered_map<std::string_view, Chain> m_byFilename;
};

// A new, empty table.
FoundFiles PrepareRecordset();

// One row per f of the search data (c / m / d / f, from every c of the document); pending
// messages are processed after every row whatever the job's feedback setting, so the caller's
// window stays alive through a long fill.
void FillRecordset(const xml::Document &searchData, FoundFiles &table);

// Where a found file lies: drive + folder + name for a drive of this computer (C:\games\foo.exe),
// else \\machine\drive + folder + name. A share of this computer is marked local but has no drive
// letter, so it takes the network form too.
std::string FoundFilePath(bool localMachine, std::string_view machine, std::string_view drive,
                          std::string_view folder, std::string_view fileName);

// The encoded installation folder of a found file: its encoded folder less the relative path
// (lower-cased by the caller), or, with `fullPath`, the folder itself when it is that path; ""
// when the folder does not fit. An empty relative path gives the encoded folder unchanged.
std::string ConvertPath(std::string_view relativePath, std::string_view encodedFolder, bool fullPath);

} // namespace brcLocator
