// The installer's RAR extraction library: the seven entry points of the RAR library's interface,
// served by libarchive.
//
// Extraction never leaves the destination folder: an entry whose name is absolute, carries a
// drive letter, a ".." part or a control character (a line feed would split a line of the
// installer's log), a link whose target, followed through the links already placed, climbs out
// of the destination, a hard link to a link, and any path that runs through a link already on the
// disk are refused (RAR_REFUSED) before anything is written for that entry.
//
// Only a regular file is ever written over, and only by a new file that takes its name once
// complete; whatever else stands at an entry's own name (a link, a pipe, a socket, a device, a
// folder where a file goes, anything but a folder where a folder goes) is left as it is
// (RAR_NAME_TAKEN). Nothing is opened in a way that could wait: the package and the old files are
// used only when they are regular files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace unrar {

// Results of read header and process.
enum : int {
    RAR_OK = 0,
    RAR_END_ARCHIVE = 10, // no more headers
    RAR_BAD_DATA = 12,    // CRC mismatch, data cut short
    RAR_BAD_ARCHIVE = 13, // not an archive, or its headers are damaged
    RAR_CREATE = 16,      // a file or folder could not be made
    RAR_WRITE = 19,
    RAR_STOPPED = 21,     // the process-data callback returned 0
    RAR_REFUSED = 24,     // the entry would leave the destination
    RAR_NAME_TAKEN = 25,  // something of another kind stands at the entry's name
};

// Operations of RARProcessFile.
enum : int { RAR_SKIP = 0, RAR_TEST = 1, RAR_EXTRACT = 2 };

inline constexpr int RAR_OM_EXTRACT = 1;

struct OpenArchiveData {
    std::string arcName;
    int openMode = RAR_OM_EXTRACT;
    int openResult = 0; // written by RAROpenArchive
};

struct HeaderData {
    std::string fileName; // the entry's name as stored ("/" between folders)
    uint64_t unpSize = 0;
    bool directory = false;
    bool link = false; // a symbolic link
};

// Called with each block of unpacked data; returns 1 to go on, 0 to stop.
using ProcessDataProc = std::function<int(const uint8_t *data, size_t size)>;
using ChangeVolProc = std::function<int(const std::string &nextVolume)>;

struct Archive;

// Whether `name` is one the extraction gives a file of its own for a moment (a replaced entry's
// new content before its rename): one that a killed extraction may have left.
bool IsExtractionTemporary(const std::string &name);
// That name, for the process and the attempt.
std::string ExtractionTemporary(int attempt);

// Nullptr when the file cannot be opened or is not a RAR archive (openResult says which).
Archive *RAROpenArchive(OpenArchiveData &data);
int RARCloseArchive(Archive *archive);
int RARReadHeader(Archive *archive, HeaderData &header);
// Extracts (or tests, or skips) the entry of the last header: destPath is the destination folder,
// to which the entry's stored path is added; a non-empty destName replaces the whole name.
int RARProcessFile(Archive *archive, int operation, const std::string &destPath, const std::string &destName);
void RARSetChangeVolProc(Archive *archive, ChangeVolProc proc);
void RARSetProcessDataProc(Archive *archive, ProcessDataProc proc);
void RARSetPassword(Archive *archive, const std::string &password);

} // namespace unrar
