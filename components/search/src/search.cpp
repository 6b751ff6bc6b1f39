#include "search_p.h"

#include "general_p.h"

#include "files/environment.h"
#include "files/filedate.h"

namespace brcLocator {

namespace {
constexpr std::string_view Module = "Search";
}

void SearchEvents::StatusUpdate(JobStatus, int32_t, int32_t, int32_t, int32_t, const std::string &) {}
void SearchEvents::SearchUpdate(const std::string &, int32_t, int32_t, int32_t, int32_t) {}

Search::Private::Private(const files::Environment *environment, SearchEvents *events) : m_events(events)
{
    Procedure proc(Module, "Class_Initialize", Procedure::OnError::FollowAnswer);
    proc.Run([&] { m_localName = GetLocalName(); });
    proc.Run([&] {
        try {
            m_fileSystem = std::make_unique<files::FileSystem>(environment ? *environment
                                                                           : files::Environment::FromProcess());
        } catch (...) {
            throw com::Error(CreateObjectError, com::Source(ProjectName, Module, "Class_Initialize"),
                             "Unable to create an instance of Scripting.FileSystemObject");
        }
    });
}

const files::FileSystem &Search::Private::FileSystem() const
{
    if (!m_fileSystem)
        throw com::Error(CreateObjectError, com::Source(ProjectName, Module, "Class_Initialize"),
                         "Unable to create an instance of Scripting.FileSystemObject");
    return *m_fileSystem;
}

void Search::Private::RaiseStatusUpdate(const std::string &procedure)
{
    Procedure proc(Module, procedure);
    std::string text;
    proc.Run([&] { text = m_searchData.Xml(); });
    if (m_events)
        proc.Run([&] {
            m_events->StatusUpdate(m_frame.Status(), m_totalFolders, m_folderCount, m_totalFiles, m_fileCount, text);
        });
    JobFrame::YieldAfterEvent();
}

void Search::Private::RaiseSearchUpdate(const std::string &folder, Procedure &proc)
{
    if (m_events)
        proc.Run([&] { m_events->SearchUpdate(folder, m_totalFolders, m_folderCount, m_totalFiles, m_fileCount); });
    JobFrame::YieldAfterEvent();
}

void Search::Private::SearchJob()
{
    Procedure proc(Module, "Search");
    if (m_refresh) {
        proc.Run([&] { AppRefresh(); });
        m_listing.Clear();
    } else
        proc.Run([&] { AppSearch(); });
    proc.Run([&] { AddEventsXML(m_searchData); });
    m_endTime = std::chrono::system_clock::now();
    xml::Node root;
    proc.Run([&] { root = m_searchData.DocumentElement(); },
             [&] { root.SetAttribute("search_start", files::FormatLocalTime(m_startTime)); },
             [&] { root.SetAttribute("search_end", files::FormatLocalTime(m_endTime)); },
             [&] { root.SetAttribute("refresh", m_refresh ? "1" : "0"); },
             [&] {
                 xml::Node local = root.SelectSingleNode(".//c[@c_local='1']");
                 if (local && !(local == root.FirstChild()))
                     root.InsertBefore(local, root.FirstChild());
             });
    if (m_frame.Finish())
        proc.Run([&] { root.SetAttribute("cancelled", "1"); });
    if (!m_frame.ProcessInline())
        RaiseStatusUpdate("Search");
}

Search::Search(SearchEvents *events) : d(std::make_unique<Private>(nullptr, events)) {}

Search::Search(const files::Environment &environment, SearchEvents *events)
    : d(std::make_unique<Private>(&environment, events))
{
}

Search::~Search() = default;

void Search::SetEvents(SearchEvents *events) { d->m_events = events; }

bool Search::ProcessInline() const { return d->m_frame.ProcessInline(); }
void Search::SetProcessInline(bool processInline) { d->m_frame.SetProcessInline(processInline); }
bool Search::EnableFeedback() const { return d->m_frame.EnableFeedback(); }
void Search::SetEnableFeedback(bool enableFeedback) { d->m_frame.SetEnableFeedback(enableFeedback); }
const std::string &Search::Delimiter() const { return d->m_delimiter; }
void Search::SetDelimiter(const std::string &delimiter) { d->m_delimiter = delimiter; }
const std::string &Search::FileTypes() const { return d->m_fileTypesText; }
void Search::SetFileTypes(const std::string &fileTypes) { d->m_fileTypesText = fileTypes; }
bool Search::AutoFileTypes() const { return d->m_autoFileTypes; }
void Search::SetAutoFileTypes(bool autoFileTypes) { d->m_autoFileTypes = autoFileTypes; }
int16_t Search::FileProperties() const { return d->m_fileProperties; }
void Search::SetFileProperties(int16_t properties) { d->m_fileProperties = properties; }
int16_t Search::FileAttributes() const { return d->m_fileAttributes; }
void Search::SetFileAttributes(int16_t attributes) { d->m_fileAttributes = attributes; }
int16_t Search::FolderAttributes() const { return d->m_folderAttributes; }
void Search::SetFolderAttributes(int16_t attributes) { d->m_folderAttributes = attributes; }
JobStatus Search::Status() const { return d->m_frame.Status(); }
bool Search::SearchCounter() const { return d->m_searchCounter; }
void Search::SetSearchCounter(bool searchCounter) { d->m_searchCounter = searchCounter; }
int32_t Search::FolderCount() const { return d->m_folderCount; }
int32_t Search::FileCount() const { return d->m_fileCount; }
bool Search::SubFolders() const { return d->m_subFolders; }
void Search::SetSubFolders(bool subFolders) { d->m_subFolders = subFolders; }

std::string Search::Start(const std::string &searchList, const std::string &appXml, bool refresh,
                          const std::string &fileTypes)
{
    Private &p = *d;
    if (!p.m_frame.Admit() || searchList.empty())
        return "";

    Procedure proc(Module, "Start");
    proc.Run([&] { p.m_searchList = searchList; }, [&] { p.m_startTime = std::chrono::system_clock::now(); });
    proc.Run([&] {
        p.m_searchData = xml::Document();
        p.m_searchData.SetDocumentElement(p.m_searchData.CreateElement("brc_searchdata"));
    });
    // Without application data a refresh finds nothing and automatic file types admit no file, so
    // such a result must say why.
    const auto unreadable = [](const std::string &why) {
        throw com::Error(com::UnspecifiedError, com::Source(ProjectName, Module, "Start"),
                         "The application data could not be read: " + why);
    };
    p.m_totalFolders = p.m_totalFiles = p.m_folderCount = p.m_fileCount = 0;
    p.m_computerCounter = p.m_mediaCounter = p.m_folderCounter = 0;
    p.m_filed.clear();
    p.m_refresh = refresh;
    // Neither road holds the data as a tree: the walk needs no more than their file names, the
    // refresh the files of the applications installed before, read in the same pass.
    ElementVisitor listing;
    proc.Run([&] {
        p.m_listing.Clear();
        if (refresh) {
            p.m_listing.Want(searchList);
            listing = [&p](const xml::ElementStart &element) { p.m_listing.Visit(element); };
        }
    });
    bool typesRead = true;
    proc.Run([&] {
        if (!fileTypes.empty())
            typesRead = p.m_fileTypes.Prepare(fileTypes, p.m_delimiter, false, appXml, listing);
        else
            typesRead = p.m_fileTypes.Prepare(p.m_fileTypesText, p.m_delimiter, p.m_autoFileTypes, appXml, listing);
    });
    if (!typesRead)
        proc.Run([&] {
            p.m_listing.Clear(); // data that do not load list no application
            xml::Document data;  // says why, in the words of a full load
            data.LoadXml(appXml);
            unreadable(data.ParseError());
        });

    p.m_frame.Launch([&p] { p.SearchJob(); });
    if (!p.m_frame.ProcessInline())
        return "";
    std::string result;
    proc.Run([&] { result = p.m_searchData.Xml(); });
    return result;
}

void Search::Cancel() { d->m_frame.Cancel(); }

} // namespace brcLocator
