/*
 * Compare runs one comparison job: Start reads the search data, the installed data and the
 * application text, resets the per-job state, and hands Match to the JobFrame. Match fills the
 * found-file recordset, walks the applications through AppMatch, writes the candidate tree into
 * the result and stamps its times. Events go to the CompareEvents object only when one is set, and
 * each is followed by a yield. The public Compare forwards every property and call to Private
 * through d. Start returns the result's XML only when the job runs inline.
 */
#include "compare_p.h"

#include "general_p.h"
#include "numbers_p.h"
#include "xmlwalk_p.h"

#include "files/environment.h"
#include "files/filedate.h"
#include "xml/reader.h"

namespace brcLocator {

namespace {
constexpr std::string_view Module = "Compare";

// The message is "The <what> could not be read: <reason>"; procedure defaults to "Start" for the
// checks made there.
[[noreturn]] void ThrowUnreadable(std::string_view what, const std::string &reason, std::string_view procedure = "Start")
{
    throw com::Error(com::UnspecifiedError, com::Source(ProjectName, Module, procedure),
                     "The " + std::string(what) + " could not be read: " + reason);
}
} // namespace

// Empty handlers: an events object that overrides neither one receives nothing.
void CompareEvents::StatusUpdate(JobStatus, int32_t, int32_t, int32_t, const std::string &) {}
void CompareEvents::MatchUpdate(const std::string &, int32_t, int32_t, int32_t, bool) {}

Compare::Private::Private(const files::Environment *environment, CompareEvents *events) : m_events(events)
{
    Procedure proc(Module, "Class_Initialize");
    proc.Run([&] { m_crc.SetAlgorithm(-1); });
    proc.Run([&] {
        // Any exception from creating the file system becomes a CreateObjectError. If it fails,
        // m_fileSystem stays null, and FileSystem() raises the same error again at each use.
        try {
            m_fileSystem = std::make_unique<files::FileSystem>(environment ? *environment
                                                                           : files::Environment::FromProcess());
        } catch (...) {
            throw com::Error(CreateObjectError, com::Source(ProjectName, Module, "Class_Initialize"),
                             "Unable to create an instance of Scripting.FileSystemObject");
        }
    });
}

const files::FileSystem &Compare::Private::FileSystem() const
{
    if (!m_fileSystem)
        throw com::Error(CreateObjectError, com::Source(ProjectName, Module, "Class_Initialize"),
                         "Unable to create an instance of Scripting.FileSystemObject");
    return *m_fileSystem;
}

// Serializes the whole result root for each update. The event goes out only with an events object
// set, but the yield happens either way.
void Compare::Private::RaiseStatusUpdate()
{
    Procedure proc(Module, "Match");
    std::string text;
    proc.Run([&] { text = m_result.DocumentElement().Xml(); });
    if (m_events)
        proc.Run([&] { m_events->StatusUpdate(m_frame.Status(), m_totalApps, m_appCount, m_matchCount, text); });
    JobFrame::YieldAfterEvent();
}

void Compare::Private::RaiseMatchUpdate(const std::string &appName, int32_t appType, bool matched)
{
    if (m_events)
        Procedure(Module, "AppMatch").Run([&] {
            m_events->MatchUpdate(appName, appType, m_appCount, m_matchCount, matched);
        });
    JobFrame::YieldAfterEvent();
}

void Compare::Private::Match()
{
    Procedure proc(Module, "Match");
    // Steps run in order: a fresh recordset, limited to the name hashes that Start collected
    // (moved out, so m_lookedUp is empty afterwards), then filled from the search text when there
    // is one, else from the search document.
    proc.Run([&] { m_found = PrepareRecordset(); }, [&] { m_found.LimitTo(std::move(m_lookedUp)); }, [&] {
        if (m_searchText.empty())
            FillRecordset(m_searchData, m_found);
        else
            FillRecordset(m_searchText, m_found);
    });
    m_searchText = std::string();
    m_resolver.reset();
    m_readings.clear();
    // One readings slot for each kept found file, indexed by FoundFile::row.
    m_readings.resize(m_found.KeptCount());
    m_finds.clear();

    xml::Node root;
    xml::Node searchRoot;
    xml::Node installedRoot;
    proc.Run([&] { root = m_result.DocumentElement(); }, [&] { searchRoot = m_searchData.DocumentElement(); },
             [&] { installedRoot = m_installed.DocumentElement(); });
    proc.Run([&] {
        std::string updateAll = AttributeText(installedRoot, "update_q_all");
        // update_q_all is carried over from the installed data; when it is missing or empty, it
        // becomes "1".
        root.SetAttribute("update_q_all", updateAll.empty() ? "1" : updateAll);
    });
    proc.Run([&] {
        // The matching runs only when there is search data that lists a file. The text path learnt
        // this from the scan in Start; a whole document is searched for an f element.
        if (searchRoot && (m_searchHasFile || searchRoot.SelectSingleNode("//f")))
            AppMatch();
    });
    // The tree is written before Reset clears it.
    proc.Run([&] { m_tree.WriteTo(root); });
    // What the job learnt of the disk, and its copy of the application data, are not kept beyond it.
    m_tree.Reset(m_fileSystem.get());
    m_resolver.reset();
    m_readings.clear();
    m_finds.clear();
    m_appText.reset();
    m_endTime = std::chrono::system_clock::now();
    proc.Run([&] { AddEventsXML(m_result); });

    // A refresh swaps the roles of the two sources. With refresh="1", the full-search times come
    // from the installed data and this search's times become the refresh times. Otherwise the
    // search times come from this search, and the refresh times are carried over from the
    // installed data.
    proc.Run([&] {
        const bool refresh = AttributeText(searchRoot, "refresh") == "1";
        const xml::Node &fullSearch = refresh ? installedRoot : searchRoot;
        root.SetAttribute("search_start", AttributeText(fullSearch, "search_start"));
        root.SetAttribute("search_end", AttributeText(fullSearch, "search_end"));
        root.SetAttribute("refresh_start", refresh ? AttributeText(searchRoot, "search_start")
                                                   : AttributeText(installedRoot, "refresh_start"));
        root.SetAttribute("refresh_end", refresh ? AttributeText(searchRoot, "search_end")
                                                 : AttributeText(installedRoot, "refresh_end"));
        root.SetAttribute("refresh", AttributeText(searchRoot, "refresh"));
    });
    proc.Run([&] { root.SetAttribute("compare_start", files::FormatLocalTime(m_startTime)); },
             [&] { root.SetAttribute("compare_end", files::FormatLocalTime(m_endTime)); });
    // When Finish returns true, the result is marked cancelled="1".
    if (m_frame.Finish())
        proc.Run([&] { root.SetAttribute("cancelled", "1"); });
    // Inline callers get the result from Start, so the final update is raised only for a job run
    // apart.
    if (!m_frame.ProcessInline())
        RaiseStatusUpdate();
}

void Compare::Private::AppMatch()
{
    Procedure proc(Module, "AppMatch");
    const std::string source = com::Source(ProjectName, Module, "AppMatch");
    m_frame.BeginProcessing();
    if (!m_frame.ProcessInline())
        RaiseStatusUpdate();

    // One application in memory at a time, read from the text without a document: its elements
    // are few, and reading them as a document cost more than the whole matching.
    const auto matchOne = [&](const Application &application) {
        m_frame.Yield();
        if (m_frame.Cancelled())
            return false;
        int32_t type = 0;
        int32_t entryType = 0;
        // An application whose codes are no whole numbers is outside the data: logged, not examined.
        if (!proc.Run([&] { type = ReadLong(application.Attribute(0, "a_type"), "a_type", source); },
                      [&] { entryType = ReadLong(application.Attribute(0, "a_e_type"), "a_e_type", source); }))
            return true;
        // Applications that the type selection leaves out are not counted in m_appCount.
        if (!m_appTypes.IncludeApp(std::to_string(type), std::to_string(entryType)))
            return true;
        ++m_appCount;
        const std::string name(application.Attribute(0, "a_name"));
        if (m_frame.EnableFeedback())
            RaiseMatchUpdate(name, type, false);
        if (!MatchApplication(application))
            return true;
        const auto id = ParseWhole(application.Attribute(0, "a_id"));
        // A matched application counts only when its a_id is a whole number and
        // RemoveIncompleteApps reports a nonzero count for that id.
        if (!id || m_tree.RemoveIncompleteApps(std::to_string(*id)) == 0)
            return true;
        if (m_frame.EnableFeedback()) {
            ++m_matchCount;
            RaiseMatchUpdate(name, type, true);
        }
        return !m_frame.Cancelled();
    };
    std::string error;
    const bool read = m_reader.Read(AppText(), matchOne, error);
    // The text was checked whole at the start; should the reader still stop early, it is logged.
    if (!m_frame.Cancelled() && !AppText().empty() && !read)
        proc.Run([&] { ThrowUnreadable("application data", error, "AppMatch"); });
}

// With no environment given, the file system is built from the process's own environment.
Compare::Compare(CompareEvents *events) : d(std::make_unique<Private>(nullptr, events)) {}

Compare::Compare(const files::Environment &environment, CompareEvents *events)
    : d(std::make_unique<Private>(&environment, events))
{
}

Compare::~Compare() = default;

void Compare::SetEvents(CompareEvents *events) { d->m_events = events; }

bool Compare::ProcessInline() const { return d->m_frame.ProcessInline(); }
void Compare::SetProcessInline(bool processInline) { d->m_frame.SetProcessInline(processInline); }
bool Compare::EnableFeedback() const { return d->m_frame.EnableFeedback(); }
void Compare::SetEnableFeedback(bool enableFeedback) { d->m_frame.SetEnableFeedback(enableFeedback); }
const std::string &Compare::Delimiter() const { return d->m_delimiter; }
void Compare::SetDelimiter(const std::string &delimiter) { d->m_delimiter = delimiter; }
const std::string &Compare::AppTypes() const { return d->m_appTypesText; }
void Compare::SetAppTypes(const std::string &appTypes) { d->m_appTypesText = appTypes; }
bool Compare::AutoAppTypes() const { return d->m_autoAppTypes; }
void Compare::SetAutoAppTypes(bool autoAppTypes) { d->m_autoAppTypes = autoAppTypes; }
JobStatus Compare::Status() const { return d->m_frame.Status(); }
int32_t Compare::AppCount() const { return d->m_appCount; }
int32_t Compare::MatchCount() const { return d->m_matchCount; }

std::string Compare::Start(const std::string &filesXml, const std::string &appXml, const std::string &installedXml,
                           const std::string &searchOptions)
{
    // Wraps a copy of the text in a shared_ptr so both overloads run the same job.
    return Start(filesXml, std::make_shared<const std::string>(appXml), installedXml, searchOptions);
}

std::string Compare::Start(const std::string &filesXml, std::shared_ptr<const std::string> appXml,
                           const std::string &installedXml, const std::string &searchOptions)
{
    Private &p = *d;
    // When the frame does not admit a new job, Start returns "" and leaves every field untouched.
    if (!p.m_frame.Admit())
        return "";

    Procedure proc(Module, "Start");
    p.m_startTime = std::chrono::system_clock::now();
    p.m_totalApps = p.m_appCount = p.m_matchCount = 0;
    proc.Run([&] {
        p.m_searchData = xml::Document();
        p.m_searchText.clear();
        p.m_searchHasFile = false;
        // The fill reads the text itself; the job reads only the root besides.
        if (const auto root = ReadSearchDataRoot(filesXml)) {
            p.m_searchData.SetDocumentElement(p.m_searchData.CreateElement(root->name));
            xml::Node element = p.m_searchData.DocumentElement();
            for (const auto &[name, value] : {std::pair{"search_start", root->searchStart},
                                              {"search_end", root->searchEnd}, {"refresh", root->refresh}})
                if (value)
                    element.SetAttribute(name, *value);
            p.m_searchText = filesXml;
            p.m_searchHasFile = root->anyFile;
        } else if (!p.m_searchData.LoadCompactXml(filesXml)) {
            ThrowUnreadable("search data", p.m_searchData.ParseError());
        }
    });
    proc.Run([&] {
        p.m_installed = xml::Document();
        if (!p.m_installed.LoadXml(installedXml))
            ThrowUnreadable("installed data", p.m_installed.ParseError());
    });
    proc.Run([&] {
        // One quick pass checks the whole text and counts the applications; the job then reads
        // them one by one.
        p.m_appText.reset();
        p.m_lookedUp.clear();
        int32_t applications = 0;
        std::string error;
        std::string name;
        const auto count = [&](const xml::ElementStart &element) {
            // Only depth-2 a elements are counted as applications. Every f element, at any depth,
            // adds its lower-cased f_name hash, encoded first when it holds a backslash or
            // apostrophe.
            if (element.Depth() == 2 && element.Name() == "a") {
                ++applications;
            } else if (element.Name() == "f") {
                LowerCase(element.GetAttribute("f_name").value_or(""), name);
                // The key as the matching makes it; most names need no encoding.
                p.m_lookedUp.push_back(FoundFiles::NameHash(name.find_first_of("\\'") == std::string::npos
                                                                ? name
                                                                : EncodeAttribute(name)));
            }
        };
        p.m_appText = std::move(appXml);
        // On a failed scan the text is released, so AppText() is empty, and then the error is
        // thrown.
        if (!xml::ScanElements(p.AppText(), count, error)) {
            p.m_appText.reset();
            ThrowUnreadable("application data", error);
        }
        p.m_totalApps = applications;
    });
    proc.Run([&] {
        p.m_result = xml::Document();
        // Without previous data the result still needs a root; the client's own kind is the plainest.
        const xml::Node previousRoot = p.m_installed.DocumentElement();
        p.m_result.SetDocumentElement(p.m_result.CreateElement(previousRoot ? previousRoot.NodeName() : "installed_apps"));
    });
    p.m_found = FoundFiles();
    p.m_tree.Reset(p.m_fileSystem.get());
    // Non-empty search options replace the stored type list, and automatic type selection is
    // switched off for them.
    if (!searchOptions.empty())
        p.m_appTypes.PrepareAppTypes(searchOptions, false, p.AppText());
    else
        p.m_appTypes.PrepareAppTypes(p.m_appTypesText, p.m_autoAppTypes, p.AppText());

    // Inline, the result is ready once Launch returns. Otherwise Start returns "", and the result
    // arrives through StatusUpdate.
    p.m_frame.Launch([&p] { p.Match(); });
    if (!p.m_frame.ProcessInline())
        return "";
    std::string result;
    proc.Run([&] { result = p.m_result.DocumentElement().Xml(); });
    return result;
}

void Compare::Cancel() { d->m_frame.Cancel(); }

} // namespace brcLocator
