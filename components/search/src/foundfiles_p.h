// The found-files table of a comparison: one row per file of the search data document, looked up
// by the file's encoded name. An in-memory table of our own with one hash index, on
// EncodedFilename; rows are only added.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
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
    // Rows stay where they are on a move; a copy would need the index rebuilt.
    FoundFiles(FoundFiles &&) = default;
    FoundFiles &operator=(FoundFiles &&) = default;
    FoundFiles(const FoundFiles &) = delete;
    FoundFiles &operator=(const FoundFiles &) = delete;

    void AddNew(FoundFile row);
    // The rows whose EncodedFilename equals `encodedFilename`, in the order they were added.
    std::vector<const FoundFile *> Filter(std::string_view encodedFilename) const;
    size_t RecordCount() const { return m_count; }

private:
    static constexpr size_t None = static_cast<size_t>(-1);
    static constexpr size_t ChunkRows = 1024;
    // One index entry per distinct name, keyed by the EncodedFilename of its first row; rows of
    // one name are chained in the order added.
    struct Chain {
        size_t hash = 0;
        size_t first = None;
        size_t last = None;
    };

    FoundFile &Row(size_t index) const { return m_chunks[index / ChunkRows][index % ChunkRows]; }
    // The slot of the name's chain, or the empty slot where it would go; the index is not empty.
    size_t Slot(std::string_view name, size_t hash) const;
    void Grow();

    // Rows sit in chunks of ChunkRows: a large table takes few allocations, and freeing it is quick.
    std::vector<std::unique_ptr<FoundFile[]>> m_chunks;
    size_t m_count = 0;
    std::vector<size_t> m_next;
    std::vector<Chain> m_index; // open addressing, a power of two in size, at most half full
    size_t m_names = 0;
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
