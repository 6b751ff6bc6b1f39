// The state and private procedures of a Search object: the job, the walk (walk.cpp) and the
// refresh (refresh.cpp).
#pragma once

#include "brcLocator/search.h"

#include "eventhandler_p.h"
#include "filetypes_p.h"
#include "folderreader_p.h"
#include "foldersnapshots_p.h"
#include "foldervisits_p.h"
#include "jobframe_p.h"
#include "refreshlisting_p.h"

#include "files/filesystem.h"
#include "xml/xml.h"

#include <chrono>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace brcLocator {

// Brings older installed data up to date in place: a computer without c_text takes its plain
// c_name as text and the encoded name as key, and so do its drives (m_text, m_name). Computers
// that have a c_text, and everything below drives, are left alone.
void UpgradeData(xml::Document &installed);

class Search::Private {
public:
    Private(const files::Environment *environment, SearchEvents *events);

    void SearchJob();

    // The walk.
    void AppSearch();

    LoggerScope m_scope; // first: ends after everything that may still report
    SearchEvents *m_events = nullptr;
    std::unique_ptr<files::FileSystem> m_fileSystem;
    xml::Document m_searchData;
    // On a refresh, the files of the installed applications, read by Start; let go of when the
    // job ends.
    RefreshListing m_listing;
    bool m_refresh = false;
    std::string m_searchList;
    std::string m_localName;
    int32_t m_totalFolders = 0;
    int32_t m_totalFiles = 0;
    int32_t m_folderCount = 0;
    int32_t m_fileCount = 0;
    int32_t m_computerCounter = 0;
    int32_t m_mediaCounter = 0;
    int32_t m_folderCounter = 0;
    FileTypeList m_fileTypes;
    std::chrono::system_clock::time_point m_startTime;
    std::chrono::system_clock::time_point m_endTime;

    std::string m_delimiter = "|";
    std::string m_fileTypesText = "*";
    bool m_autoFileTypes = false;
    int16_t m_fileProperties = 0;
    int16_t m_fileAttributes = 15;
    int16_t m_folderAttributes = 15;
    bool m_searchCounter = false;
    bool m_subFolders = true;

    // Keys (computer, drive, folder, file) of the files added with the duplicate test.
    std::unordered_set<std::string> m_filed;
    // What the counting pass read, for the walk.
    FolderSnapshots m_snapshots;

    JobFrame m_frame{"Search"}; // last: its timer goes first

private:
    // The keys and texts of the chain (c, m) that a search-list entry files its folders under.
    struct Chain {
        std::string computerKey;
        std::string mediaKey;
        xml::Node media;
    };
    // One search-list folder's walk: the folder texts grow and shrink in place as it goes down
    // and up, so a folder costs the same at any depth.
    struct WalkState {
        explicit WalkState(files::FileDescriptor top) : descent(std::move(top)) {}
        FolderDescent descent;
        FolderReader reader;
        FolderVisits visited;
        std::string folderText; // d_text of the current folder
        std::string folderKey;  // its d_name
        std::string folderPath; // its full path, with a trailing backslash
        std::string head;       // the current folder's element as markup, not yet closed
        std::string files;      // its files' elements as markup
        std::string pending;    // finished folders' markup, not yet in the document
        std::string fileName;   // the file being added, lower case
    };
    enum class Added { No, AsMarkup, NeedsElement };

    void SearchEntry(const std::string &entry);
    // `read`: the folder's names as the counting pass read them, when it is unchanged since; the
    // folder is then not read again, and `folderDescriptor` is needed only for its sub-folders.
    void FindFiles(const Chain &chain, WalkState &walk, files::FileDescriptor folderDescriptor,
                   const FolderNames *read);
    void CountEntry(const std::string &entry);
    // `subFolders`: their names, each followed by a NUL.
    int32_t CountSubFolders(WalkState &walk, files::FileDescriptor &folderDescriptor, std::string_view subFolders);
    void AddFile(const std::string &computerKey, const std::string &mediaKey, const std::string &folderKey,
                 const std::string &fileName, const xml::Node &folder, bool duplicateTest);
    // AddFile of the walk, without duplicate test: the file's element goes to `markup`. When its
    // name cannot be written as markup, the caller appends the element (the file is counted).
    Added AddFileMarkup(const std::string &fileName, std::string &markup, std::string &fileKey);
    static void FlushMarkup(const xml::Node &folder, std::string &markup);
    static void FlushPending(const Chain &chain, WalkState &walk);
    Chain MakeChain(const std::string &folderPath, std::string &folderText);

    void AppRefresh();

    const files::FileSystem &FileSystem() const;
    void RaiseStatusUpdate(const std::string &procedure);
    void RaiseSearchUpdate(const std::string &folder, Procedure &proc);
};

} // namespace brcLocator
