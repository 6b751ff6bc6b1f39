// brcLocator.Search: lists the candidate files of installed applications as the search data
// document (root brc_searchdata, computers c / drives or shares m / folders d / files f).
//
// One object runs one job at a time. Inline (ProcessInline), Start runs the job and returns the
// document's text. Otherwise Start arms a 50 ms one-shot timer on the thread's message loop
// (loop::Current()) and returns ""; the job runs from that tick and hands its document to the
// final StatusUpdate, raised after Status has become Complete or Cancelled, so a handler may
// start the next stage from there. No error leaves the object: failures, missing paths and
// unreadable folders become events of the document's `events` element. A folder reached again
// through a link (a link to a parent) is walked once. The object must outlive its pending timer
// and must not be destroyed from inside its own events.
#pragma once

#include "brcLocator/jobstatus.h"

#include <cstdint>
#include <memory>
#include <string>

namespace files {
struct Environment;
}

namespace brcLocator {

// Drive type codes of m_type.
enum brcDriveTypes : int32_t {
    DRIVE_MISSING = 0,
    DRIVE_UNKNOWN = 1,
    DRIVE_REMOVABLE = 2,
    DRIVE_FIXED = 3,
    DRIVE_REMOTE = 4,
    DRIVE_CDROM = 5,
    DRIVE_RAMDISK = 6,
};

// The listener of a Search object, called synchronously on the job's thread. Each event is
// followed by one pass over the thread's pending messages.
class SearchEvents {
public:
    virtual ~SearchEvents() = default;
    // Only when not inline: once when a walk begins (Processing, the empty document) and once at
    // the end of every job (Complete or Cancelled, the whole document). Totals are -1 without
    // SearchCounter.
    virtual void StatusUpdate(JobStatus status, int32_t totalFolders, int32_t folderCount, int32_t totalFiles,
                              int32_t fileCount, const std::string &fileList);
    // Only while EnableFeedback is on, inline too: each folder the walk enters (its path with a
    // trailing backslash) and each file entry of the search list (as written).
    virtual void SearchUpdate(const std::string &folder, int32_t totalFolders, int32_t folderCount,
                              int32_t totalFiles, int32_t fileCount);
};

class Search {
public:
    // Drives, shares and mounts as the process environment gives them.
    explicit Search(SearchEvents *events = nullptr);
    // Drives, shares and mounts from `environment` (tests use a fixture drive and mount table).
    explicit Search(const files::Environment &environment, SearchEvents *events = nullptr);
    ~Search();
    Search(const Search &) = delete;
    Search &operator=(const Search &) = delete;

    void SetEvents(SearchEvents *events);

    // A let of true also turns EnableFeedback off.
    bool ProcessInline() const;
    void SetProcessInline(bool processInline);
    // While on, the job raises SearchUpdate and processes pending messages between items.
    bool EnableFeedback() const;
    void SetEnableFeedback(bool enableFeedback);
    // Separator of the search list and of a file-type list; "|" by default.
    const std::string &Delimiter() const;
    void SetDelimiter(const std::string &delimiter);
    // Extensions to keep ("exe|dll"), "*" for every file, an empty entry for files without one.
    const std::string &FileTypes() const;
    void SetFileTypes(const std::string &fileTypes);
    // Take the file types from the application data's file names instead of FileTypes.
    bool AutoFileTypes() const;
    void SetAutoFileTypes(bool autoFileTypes);
    // Stored and returned only.
    int16_t FileProperties() const;
    void SetFileProperties(int16_t properties);
    int16_t FileAttributes() const;
    void SetFileAttributes(int16_t attributes);
    int16_t FolderAttributes() const;
    void SetFolderAttributes(int16_t attributes);

    JobStatus Status() const;
    // Count folders and files before the walk, so that the events carry totals.
    bool SearchCounter() const;
    void SetSearchCounter(bool searchCounter);
    // Folders entered and files added by the current or last job.
    int32_t FolderCount() const;
    int32_t FileCount() const;
    bool SubFolders() const;
    void SetSubFolders(bool subFolders);

    // searchList: the folders, drives, shares and files to search, joined by Delimiter; Windows
    // paths (C:\Games, \\SERVER\share\Games) or Linux ones (/home/me/Games, filed under its drive).
    // On a refresh, the text of the previous installed data instead. fileTypes, when not empty,
    // replaces FileTypes and AutoFileTypes for this job. Returns the document's text inline, else
    // "" (also when refused: while a job is pending or running, or with an empty search list).
    std::string Start(const std::string &searchList, const std::string &appXml, bool refresh = false,
                      const std::string &fileTypes = "");
    // Asks a running job to stop; it still ends with its document, marked cancelled="1".
    void Cancel();

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace brcLocator
