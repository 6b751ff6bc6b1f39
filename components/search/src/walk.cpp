// The search walk: the search list's entries, each folder's tree, the counting pass and the
// file test.
#include "search_p.h"

#include "data_p.h"
#include "folderreader_p.h"
#include "general_p.h"
#include "network_p.h"

#include <ctime>
#include <unistd.h>

namespace brcLocator {

namespace {

constexpr std::string_view Module = "Search";
// Folders' markup is gathered up to this size before it goes into the document.
constexpr size_t PendingMarkupSize = 64 * 1024;

std::string WithTrailingBackslash(std::string path)
{
    if (path.empty() || path.back() != '\\')
        path.push_back('\\');
    return path;
}

} // namespace

void Search::Private::AppSearch()
{
    Procedure proc(Module, "AppSearch");
    m_frame.BeginProcessing();
    std::vector<std::string> entries;
    proc.Run([&] { entries = SplitList(m_searchList, m_delimiter); });

    m_snapshots.Clear();
    if (m_searchCounter) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        m_snapshots.Begin(now);
        for (const auto &entry : entries)
            proc.Run([&] { CountEntry(entry); });
    } else {
        m_totalFolders = -1;
        m_totalFiles = -1;
    }
    if (!m_frame.ProcessInline())
        RaiseStatusUpdate("AppSearch");

    for (const auto &entry : entries) {
        m_frame.Yield();
        proc.Run([&] { SearchEntry(entry); });
        m_frame.Yield();
        if (m_frame.Cancelled())
            break;
    }
    m_snapshots.Clear();
}

Search::Private::Chain Search::Private::MakeChain(const std::string &folderPath, std::string &folderText)
{
    const FolderPlace place = GetPCFromMapping(files::DrivePath(folderPath), folderPath, m_localName,
                                               m_fileSystem.get());
    Chain chain{EncodeAttribute(place.computer), EncodeAttribute(place.media), {}};
    const xml::Node computer = AppendComputer(place.computer, chain.computerKey, m_searchData.DocumentElement(),
                                              m_computerCounter);
    chain.media = AppendMedia(place.media, chain.mediaKey, computer, m_mediaCounter, m_fileSystem.get());
    folderText = place.folder;
    return chain;
}

void Search::Private::SearchEntry(const std::string &entry)
{
    Procedure proc(Module, "AppSearch");
    const files::FileSystem &fileSystem = FileSystem();
    // Windows form of the entry: /home/me/Games goes under its drive, C: becomes C:\, and
    // separators become backslashes.
    const std::optional<std::string> path = entry.empty() ? std::nullopt : fileSystem.WindowsPath(entry);

    if (path && fileSystem.FileExists(*path)) {
        const size_t slash = path->rfind('\\');
        const std::string folderPath = path->substr(0, slash + 1);
        const std::string fileName = LowerCase(path->substr(slash + 1));
        std::string folderText;
        const Chain chain = MakeChain(folderPath, folderText);
        if (m_frame.EnableFeedback())
            RaiseSearchUpdate(entry, proc);
        const std::string folderKey = EncodeAttribute(folderText);
        const xml::Node folder = AppendFolder(folderText, folderKey, chain.media, m_folderCounter);
        AddFile(chain.computerKey, chain.mediaKey, folderKey, fileName, folder, false);
        return;
    }
    // A folder that exists has a Linux path: it was found through one.
    const std::optional<std::string> linuxFolder =
        path && fileSystem.FolderExists(*path) ? fileSystem.LinuxPath(*path) : std::nullopt;
    if (linuxFolder) {
        WalkState walk(FolderReader::Open(*linuxFolder));
        walk.folderPath = WithTrailingBackslash(*path);
        const Chain chain = MakeChain(walk.folderPath, walk.folderText);
        walk.folderKey = EncodeAttribute(walk.folderText);
        files::FileDescriptor top(walk.descent.Top() < 0 ? -1 : ::dup(walk.descent.Top()));
        const FolderNames *read = nullptr;
        if (const auto state = top ? FolderReader::State(top.Get()) : std::nullopt) {
            walk.visited.Enter(state->identity, true);
            read = m_snapshots.Find(*state);
        }
        FindFiles(chain, walk, std::move(top), read);
        FlushPending(chain, walk);
        return;
    }
    ReportWarning(PathNotFoundWarning, "Path '" + entry + "' could not be found", Module, "AppSearch");
}

void Search::Private::FindFiles(const Chain &chain, WalkState &walk, files::FileDescriptor folderDescriptor,
                                const FolderNames *read)
{
    Procedure proc(Module, "FindFiles");
    if (m_frame.EnableFeedback())
        RaiseSearchUpdate(walk.folderPath, proc);
    if (m_frame.Cancelled())
        return;
    const std::string &folderKey = walk.folderKey;
    // The folder and its files go into the document as markup, a small part of the memory of
    // their elements; a name that markup cannot hold makes them elements, which report it.
    walk.head.clear();
    walk.files.clear();
    bool asMarkup = chain.media && AppendFolderMarkup(walk.head, walk.folderText, folderKey, m_folderCounter);
    xml::Node folder;
    const auto makeElement = [&] {
        FlushPending(chain, walk);
        folder = AppendFolder(walk.folderText, folderKey, chain.media, m_folderCounter);
    };
    if (!asMarkup)
        makeElement();
    const auto finish = [&] {
        if (!asMarkup) {
            FlushMarkup(folder, walk.files);
            return;
        }
        walk.pending += walk.head;
        if (walk.files.empty()) {
            walk.pending += "/>";
        } else {
            walk.pending.append(">").append(walk.files).append("</d>");
            walk.files.clear();
        }
        if (walk.pending.size() >= PendingMarkupSize)
            FlushPending(chain, walk);
    };

    FolderEntries entries;
    if (read)
        walk.reader.Sort(*read, entries);
    else if (!folderDescriptor || !walk.reader.List(folderDescriptor.Get(), entries)) {
        finish();
        ReportWarning(FolderUnreadableWarning, "Folder '" + walk.folderPath + "' could not be read", Module,
                      "FindFiles");
        return;
    }
    std::string fileKey;
    for (const std::string_view name : entries.files) {
        std::string &fileName = walk.fileName;
        LowerCase(name, fileName);
        if (!asMarkup && !folder) {
            AddFile(chain.computerKey, chain.mediaKey, folderKey, fileName, folder, false);
        } else if (AddFileMarkup(fileName, walk.files, fileKey) == Added::NeedsElement) {
            if (asMarkup) {
                // The id taken for the markup goes to the element.
                --m_folderCounter;
                makeElement();
                asMarkup = false;
            }
            FlushMarkup(folder, walk.files);
            AppendFile(fileName, fileKey, folder);
        }
        m_frame.Yield();
        if (m_frame.Cancelled()) {
            finish();
            return;
        }
    }
    finish();
    ++m_folderCount;

    if (!m_subFolders)
        return;
    for (size_t i = 0; i < entries.folders.size(); ++i) {
        m_frame.Yield();
        const std::string &name = entries.folders[i].name;
        const bool last = i + 1 == entries.folders.size();
        const auto state = FolderReader::StateAt(folderDescriptor.Get(), name);
        // A link back into the tree would walk the same folders for ever: each real folder once.
        if (state && !walk.visited.Enter(state->identity, !entries.folders[i].linked && !state->mountRoot))
            continue;
        const FolderNames *childRead = state ? m_snapshots.Find(*state) : nullptr;
        // A folder whose names are known is opened only to reach its own sub-folders.
        files::FileDescriptor child;
        if (!childRead || !childRead->folders.empty())
            child = FolderReader::OpenAt(folderDescriptor.Get(), name);
        const size_t textLength = walk.folderText.size();
        const size_t keyLength = walk.folderKey.size();
        const size_t pathLength = walk.folderPath.size();
        walk.folderText.append(name).push_back('\\');
        // A key is the text encoded: the sub-folder's is its parent's and its name's, encoded anew.
        walk.folderKey.append(EncodeAttribute(name)).push_back('|');
        walk.folderPath.append(name).push_back('\\');
        walk.descent.Enter(folderDescriptor, name, last);
        FindFiles(chain, walk, std::move(child), childRead);
        const bool reopened = walk.descent.Leave(folderDescriptor, last);
        walk.folderText.resize(textLength);
        walk.folderKey.resize(keyLength);
        walk.folderPath.resize(pathLength);
        if (m_frame.Cancelled() || !reopened)
            return;
    }
}

void Search::Private::CountEntry(const std::string &entry)
{
    const files::FileSystem &fileSystem = FileSystem();
    const std::optional<std::string> path = entry.empty() ? std::nullopt : fileSystem.WindowsPath(entry);
    if (!path)
        return;
    if (fileSystem.FileExists(*path)) {
        ++m_totalFiles;
        return;
    }
    const std::optional<std::string> linuxFolder =
        fileSystem.FolderExists(*path) ? fileSystem.LinuxPath(*path) : std::nullopt;
    if (!linuxFolder)
        return;
    WalkState walk(FolderReader::Open(*linuxFolder));
    files::FileDescriptor top(walk.descent.Top() < 0 ? -1 : ::dup(walk.descent.Top()));
    const auto state = top ? FolderReader::State(top.Get()) : std::nullopt;
    FolderNames names;
    if (!top || !walk.reader.Read(top.Get(), names)) {
        ++m_totalFolders;
        return;
    }
    if (state)
        walk.visited.Enter(state->identity, true);
    m_totalFiles += static_cast<int32_t>(names.fileCount);
    const FolderNames *kept = state ? m_snapshots.Keep(*state, std::move(names)) : nullptr;
    m_totalFolders += CountSubFolders(walk, top, kept ? kept->folders : names.folders);
}

int32_t Search::Private::CountSubFolders(WalkState &walk, files::FileDescriptor &folderDescriptor,
                                         std::string_view subFolders)
{
    int32_t count = 1;
    FolderNames names;
    for (size_t start = 0; start < subFolders.size();) {
        const size_t end = subFolders.find('\0', start);
        std::string_view entry = subFolders.substr(start, end - start);
        start = end + 1;
        const bool linked = entry.front() == '/'; // FolderNames' mark of a link
        const std::string name(linked ? entry.substr(1) : entry);
        const bool last = start >= subFolders.size();
        files::FileDescriptor child = FolderReader::OpenAt(folderDescriptor.Get(), name);
        const auto state = child ? FolderReader::State(child.Get()) : FolderReader::StateAt(folderDescriptor.Get(), name);
        if (state && !walk.visited.Enter(state->identity, !linked && !state->mountRoot))
            continue;
        if (!child || !walk.reader.Read(child.Get(), names)) {
            ++count; // one folder without files
            continue;
        }
        m_totalFiles += static_cast<int32_t>(names.fileCount);
        if (names.folders.empty()) {
            if (state)
                m_snapshots.Keep(*state, std::move(names));
            ++count;
            continue;
        }
        const FolderNames *kept = state ? m_snapshots.Keep(*state, std::move(names)) : nullptr;
        // Names not kept go down with the call, which reads its own into `names` no more.
        const std::string unkept = kept ? std::string() : std::move(names.folders);
        walk.descent.Enter(folderDescriptor, name, last);
        count += CountSubFolders(walk, child, kept ? std::string_view(kept->folders) : std::string_view(unkept));
        if (!walk.descent.Leave(folderDescriptor, last))
            break;
    }
    return count;
}

void Search::Private::AddFile(const std::string &computerKey, const std::string &mediaKey,
                              const std::string &folderKey, const std::string &fileName, const xml::Node &folder,
                              bool duplicateTest)
{
    if (!m_fileTypes.IncludeFile(GetFileExtension(fileName)))
        return;
    const std::string fileKey = LowerCase(EncodeAttribute(fileName));
    if (duplicateTest) {
        // The keys are joined by a character that no XML text holds.
        std::string filed = computerKey + '\x01' + mediaKey + '\x01' + folderKey + '\x01' + fileKey;
        if (!m_filed.insert(std::move(filed)).second)
            return;
    }
    ++m_fileCount;
    AppendFile(fileName, fileKey, folder);
}

Search::Private::Added Search::Private::AddFileMarkup(const std::string &fileName, std::string &markup,
                                                      std::string &fileKey)
{
    if (!m_fileTypes.AdmitsAll() && !m_fileTypes.IncludeFile(ExtensionOf(fileName)))
        return Added::No;
    // The name is lower case already, and so is what encoding puts in: the key needs no second
    // lowering. Most names hold nothing to encode.
    if (fileName.find_first_of("\\'") == std::string::npos)
        fileKey.assign(fileName);
    else
        fileKey = EncodeAttribute(fileName);
    ++m_fileCount;
    return AppendFileMarkup(markup, fileName, fileKey) ? Added::AsMarkup : Added::NeedsElement;
}

void Search::Private::FlushMarkup(const xml::Node &folder, std::string &markup)
{
    if (markup.empty())
        return;
    xml::Node target = folder;
    Procedure(Module, "AddFile").Run([&] { target.AppendMarkup(markup); });
    markup.clear();
}

void Search::Private::FlushPending(const Chain &chain, WalkState &walk)
{
    FlushMarkup(chain.media, walk.pending);
}

} // namespace brcLocator
