// The found-files table of a comparison: one row per file of the search data document, looked up
// by the file's encoded name. An in-memory table of our own with one hash index, on
// EncodedFilename; rows are only added.
//
// A row holds what differs from file to file; what the files of one folder share (the computer,
// drive and folder fields) is held once, in the folder's record that the row points to.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xml {
class Document;
}

namespace brcLocator {

struct FoundFolder {
    std::string Machine;
    std::string EncodedMachine;
    bool LocalMachine = false;
    std::string Drive;
    std::string EncodedDrive;
    std::string Folder;        // lower-cased
    std::string EncodedFolder; // lower-cased
    // The folder as the walk found it: the spelling on disk, for reaching the file. The lower-cased
    // forms are keys, and a lower-cased folder may name a different folder on a disk that holds
    // names differing only in case.
    std::string DiskFolder;
};

struct FoundFile {
    int32_t FileID = 0;
    const FoundFolder *folder = nullptr;
    std::string Filename;        // lower-cased
    std::string EncodedFilename; // lower-cased; the index
    size_t row = 0;              // the row's place in the table, from 0

    const std::string &Machine() const { return folder->Machine; }
    const std::string &EncodedMachine() const { return folder->EncodedMachine; }
    bool LocalMachine() const { return folder->LocalMachine; }
    const std::string &Drive() const { return folder->Drive; }
    const std::string &EncodedDrive() const { return folder->EncodedDrive; }
    const std::string &Folder() const { return folder->Folder; }
    const std::string &EncodedFolder() const { return folder->EncodedFolder; }
    // Drive + lower-cased folder + name, or the network form (FoundFilePath).
    std::string FullPath() const;
};

class FoundFiles {
public:
    FoundFiles() = default;
    // Rows stay where they are on a move; a copy would need the index rebuilt.
    FoundFiles(FoundFiles &&) = default;
    FoundFiles &operator=(FoundFiles &&) = default;
    FoundFiles(const FoundFiles &) = delete;
    FoundFiles &operator=(const FoundFiles &) = delete;

    // The key a name is kept under by LimitTo.
    static uint64_t NameHash(std::string_view encodedFilename);
    // Keeps only the rows whose EncodedFilename has one of `hashes` (NameHash; every row unless
    // this is called): a file of another name is never looked up. Rows left out are still counted
    // and numbered. A name whose hash only happens to be there is kept for nothing, which costs a
    // row and changes no look-up.
    void LimitTo(std::vector<uint64_t> hashes);

    // The folder that the next rows lie in.
    void StartFolder(FoundFolder folder);
    // A file of the folder started last, its name as f_text and f_name give them (lower-cased
    // here); false when its name is left out.
    bool AddNew(int32_t fileId, std::string_view text, std::string_view name);
    // The rows whose EncodedFilename equals `encodedFilename`, in the order they were added.
    std::vector<const FoundFile *> Filter(std::string_view encodedFilename) const;
    // Every row added, those left out by LimitTo included.
    size_t RecordCount() const { return m_count; }
    // The rows kept, numbered by FoundFile::row.
    size_t KeptCount() const { return m_kept; }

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
    std::vector<std::unique_ptr<FoundFolder>> m_folders; // those holding a row kept
    FoundFolder m_pending;
    bool m_pendingKept = false;
    std::vector<uint64_t> m_wanted; // the hashes LimitTo keeps, open addressing; 0 for an empty slot
    bool m_limited = false;
    bool m_wantsZero = false; // the one hash an empty slot cannot hold
    size_t m_count = 0;
    size_t m_kept = 0;
    std::vector<size_t> m_next;
    std::vector<Chain> m_index; // open addressing, a power of two in size, at most half full
    size_t m_distinct = 0;
};

// A new, empty table.
FoundFiles PrepareRecordset();

// One row per f of the search data (c / m / d / f, from every c of the document); pending
// messages are processed after every file whatever the job's feedback setting, so the caller's
// window stays alive through a long fill.
void FillRecordset(const xml::Document &searchData, FoundFiles &table);

// What the job reads of the search data's root: its name, its run's attributes and whether the
// document holds any f.
struct SearchDataRoot {
    std::string name;
    std::optional<std::string> refresh, searchStart, searchEnd;
    bool anyFile = false;
};
// The root, read from the text in one pass without a tree; nothing when the text is not
// well-formed, or not shaped as a search writes it (a computer within another, names in a
// namespace). Text shaped so can be filled from without its tree.
std::optional<SearchDataRoot> ReadSearchDataRoot(std::string_view searchText);
// FillRecordset over text that ReadSearchDataRoot accepted: the same rows in the same order, read
// in one pass without the document's tree (the tree of a large search takes several times the
// memory of its text).
void FillRecordset(std::string_view searchText, FoundFiles &table);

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
