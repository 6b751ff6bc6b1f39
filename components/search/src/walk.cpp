// The search walk: the search list's entries, each folder's tree, the counting pass and the
// file test.
#include "search_p.h"

#include "data_p.h"
#include "general_p.h"
#include "network_p.h"

namespace brcLocator {

namespace {

constexpr std::string_view Module = "Search";

std::string WithTrailingBackslash(std::string path)
{
    if (path.empty() || path.back() != '\\')
        path.push_back('\\');
    return path;
}

std::string LinuxChild(const std::string &folder, const std::string &name)
{
    return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

} // namespace

void Search::Private::AppSearch()
{
    Procedure proc(Module, "AppSearch");
    m_frame.BeginProcessing();
    std::vector<std::string> entries;
    proc.Run([&] { entries = SplitList(m_searchList, m_delimiter); });

    if (m_searchCounter) {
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
    if (path && fileSystem.FolderExists(*path)) {
        const std::string folderPath = WithTrailingBackslash(*path);
        std::string folderText;
        const Chain chain = MakeChain(folderPath, folderText);
        const std::optional<std::string> linuxFolder = fileSystem.LinuxPath(folderPath);
        Visited visited;
        if (auto identity = fileSystem.Identity(*linuxFolder))
            visited.insert(*identity);
        FindFiles(chain, folderText, folderPath, *linuxFolder, visited);
        return;
    }
    ReportWarning(PathNotFoundWarning, "Path '" + entry + "' could not be found", Module, "AppSearch");
}

void Search::Private::FindFiles(const Chain &chain, const std::string &folderText, const std::string &folderPath,
                                const std::string &linuxFolder, Visited &visited)
{
    Procedure proc(Module, "FindFiles");
    if (m_frame.EnableFeedback())
        RaiseSearchUpdate(folderPath, proc);
    if (m_frame.Cancelled())
        return;
    const std::string folderKey = EncodeAttribute(folderText);
    const xml::Node folder = AppendFolder(folderText, folderKey, chain.media, m_folderCounter);

    auto listing = FileSystem().ListFolder(linuxFolder);
    if (!listing) {
        ReportWarning(FolderUnreadableWarning, "Folder '" + folderPath + "' could not be read", Module, "FindFiles");
        return;
    }
    for (const auto &name : listing->files) {
        AddFile(chain.computerKey, chain.mediaKey, folderKey, LowerCase(name), folder, false);
        m_frame.Yield();
        if (m_frame.Cancelled())
            return;
    }
    ++m_folderCount;

    if (!m_subFolders)
        return;
    for (const auto &name : listing->folders) {
        m_frame.Yield();
        const std::string linuxChild = LinuxChild(linuxFolder, name);
        // A link back into the tree would walk the same folders for ever: each real folder once.
        const auto identity = FileSystem().Identity(linuxChild);
        if (identity && !visited.insert(*identity).second)
            continue;
        FindFiles(chain, folderText + name + "\\", folderPath + name + "\\", linuxChild, visited);
        if (m_frame.Cancelled())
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
    if (!fileSystem.FolderExists(*path))
        return;
    const std::optional<std::string> linuxFolder = fileSystem.LinuxPath(*path);
    Visited visited;
    if (auto identity = fileSystem.Identity(*linuxFolder))
        visited.insert(*identity);
    auto listing = fileSystem.ListFolder(*linuxFolder);
    if (!listing) {
        ++m_totalFolders;
        return;
    }
    m_totalFiles += static_cast<int32_t>(listing->files.size());
    m_totalFolders += CountSubFolders(*linuxFolder, listing->folders, visited);
}

int32_t Search::Private::CountSubFolders(const std::string &linuxFolder, const std::vector<std::string> &subFolders,
                                         Visited &visited)
{
    int32_t count = 1;
    for (const auto &name : subFolders) {
        const std::string linuxChild = LinuxChild(linuxFolder, name);
        const auto identity = FileSystem().Identity(linuxChild);
        if (identity && !visited.insert(*identity).second)
            continue;
        auto listing = FileSystem().ListFolder(linuxChild);
        if (!listing) {
            ++count; // one folder without files
            continue;
        }
        m_totalFiles += static_cast<int32_t>(listing->files.size());
        count += listing->folders.empty() ? 1 : CountSubFolders(linuxChild, listing->folders, visited);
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

} // namespace brcLocator
