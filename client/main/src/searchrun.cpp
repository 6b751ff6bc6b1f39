// The search run: the four buttons, the run's preparation, the chain of the components' jobs (each
// next step starts inside the final event of the job before it), the progress shown meanwhile and
// the cancel button.
#include "main/searchrun.h"

#include "main/mainjobs.h"
#include "main/mainscreens.h"
#include "main/mainstate.h"
#include "main/programhost.h"

#include "kiterrorentry_p.h"
#include "main/screens.h"
#include "main/searchrunhost.h"

#include "services/applicationdata.h"
#include "services/bassearch.h"
#include "services/client.h"
#include "services/datastores.h"

#include "brcLocator/compare.h"
#include "brcLocator/filter.h"
#include "brcLocator/search.h"
#include "kstConfig/settings.h"
#include "kstData/store.h"
#include "loop/loop.h"
#include "xml/xml.h"

#include <algorithm>
#include <memory>

namespace Kestrune {

namespace {

using brcLocator::JobStatus;
using logger::Procedure;
using kit::FollowAnswer;

// The job states as 16-bit values, to match the intStatus the handlers receive.
constexpr int16_t StatusProcessing = int16_t(JobStatus::Processing);
constexpr int16_t StatusComplete = int16_t(JobStatus::Complete);
constexpr int16_t StatusCancelled = int16_t(JobStatus::Cancelled);

// What the filter's handler passes on after a cancelled filter.
constexpr std::string_view CancelText = "<kst_searchresults cancelled=\"1\"/>";

// For example, a data path of data"x gives the address data%22x/Results.xslt. The instruction is
// followed by an empty kst_searchresults root element.
std::string ResultsStart(std::string dataPath)
{
    // A quote would end the instruction's address early.
    std::string href;
    for (char c : dataPath)
        href += c == '"' ? std::string("%22") : std::string(1, c);
    return "<?xml-stylesheet type=\"text/xsl\" href=\"" + href + "/Results.xslt\"?><kst_searchresults/>";
}

std::string Attribute(const xml::Node &node, std::string_view name)
{
    // A null node or a missing attribute both give an empty text.
    return node ? node.GetAttribute(name).value_or("") : "";
}

// Each ampersand is doubled; for example, "A&B" becomes "A&&B".
std::string DoubleAmpersands(const std::string &text)
{
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '&')
            out += '&';
    }
    return out;
}

// The components write a job's events as the last element under the result's root. Gathering
// them from that element alone spares reading a whole result (megabytes after a large search) while
// the window waits; any other shape is read whole.
std::string EventsOf(const std::string &result)
{
    // No event anywhere (as after most jobs): nothing to read. An empty text stays empty, so that
    // gathering still reports it.
    if (!result.empty() && result.find("<event") == std::string::npos)
        return "<r/>";
    // For example, in "<root><a/><events>…</events></root>", close finds "</root>" and events
    // finds "<events". The slice becomes "<r><events>…</events></r>".
    const size_t close = result.rfind("</");
    const size_t events = result.rfind("<events");
    // With no closing tag, no events element, or an events element after the last closing tag, the
    // result is read whole.
    if (close == std::string::npos || events == std::string::npos || events > close)
        return result;
    const size_t end = result.find('>', close);
    // Anything other than whitespace after the last closing tag means the root does not end there,
    // so the result is read whole.
    if (end == std::string::npos || result.find_first_not_of(" \t\r\n", end + 1) != std::string::npos)
        return result;
    std::string slice = "<r>" + result.substr(events, close - events) + "</r>";
    xml::Document check;
    if (!check.LoadXml(slice))
        return result;
    const xml::Node root = check.DocumentElement();
    // The slice must hold the events element alone. For example, "<events/><other/>" gives the
    // wrapper two children, and the result falls back to being read whole.
    if (root.FirstChild() != root.LastChild() || root.FirstChild() != root.SelectSingleNode("events"))
        return result;
    return slice;
}

// The text of a document for a component's Start: the text it was loaded from while its tree is
// as loaded (the application data, tens of megabytes, is then neither written out nor copied for
// every job), else its tree written out.
std::shared_ptr<const std::string> TextOf(const xml::Document &document)
{
    // When the document still holds the text it was loaded from, that shared text is returned.
    // Otherwise the tree is written out again on every call.
    if (auto loaded = document.LoadedText())
        return loaded;
    return std::make_shared<const std::string>(document.Xml());
}

// The filter's result is the comparison's, changed in place: it still holds the comparison's
// events, which were gathered already and must reach the user once.
void DropRepeatedEvents(xml::Document &events)
{
    // The key joins the type with the event's whole markup. Each comparison event removes at most
    // one matching filter event, so an event that appears twice in the filter but once in the
    // comparison keeps one copy.
    const xml::Node compare = events.DocumentElement().SelectSingleNode("compare");
    xml::Node filter = events.DocumentElement().SelectSingleNode("filter");
    if (!compare || !filter)
        return;
    const auto key = [](const xml::Node &event) { return event.GetAttribute("type").value_or("") + "|" + event.Xml(); };
    std::vector<std::string> seen;
    for (const xml::Node &event : compare.SelectNodes("event"))
        seen.push_back(key(event));
    for (xml::Node event : filter.SelectNodes("event")) {
        const auto it = std::find(seen.begin(), seen.end(), key(event));
        if (it != seen.end()) {
            seen.erase(it);
            filter.RemoveChild(event);
        }
    }
}

} // namespace

// The components' events, each to its handler.
class SearchRun::Listener final : public brcLocator::SearchEvents,
                                  public brcLocator::CompareEvents,
                                  public brcLocator::FilterEvents {
public:
    // One object serves all three components. The three StatusUpdate overloads differ in their
    // parameters, so each component's call reaches its own handler.
    explicit Listener(SearchRun &run) : m_run(run) {}

    void StatusUpdate(JobStatus status, int32_t totalFolders, int32_t folderCount, int32_t totalFiles,
                      int32_t fileCount, const std::string &fileList) override
    {
        m_run.kstSearch_StatusUpdate(int16_t(status), totalFolders, folderCount, totalFiles, fileCount, fileList);
    }
    void SearchUpdate(const std::string &folder, int32_t totalFolders, int32_t folderCount, int32_t totalFiles,
                      int32_t fileCount) override
    {
        m_run.kstSearch_SearchUpdate(folder, totalFolders, folderCount, totalFiles, fileCount);
    }
    void StatusUpdate(JobStatus status, int32_t totalApps, int32_t appCount, int32_t matchCount,
                      const std::string &matchXml) override
    {
        m_run.kstCompare_StatusUpdate(int16_t(status), totalApps, appCount, matchCount, matchXml);
    }
    void MatchUpdate(const std::string &appName, int32_t appTypeId, int32_t appCount, int32_t matchCount,
                     bool matched) override
    {
        m_run.kstCompare_MatchUpdate(appName, appTypeId, appCount, matchCount, matched);
    }
    void StatusUpdate(JobStatus status, int32_t totalMatches, int32_t matchCount, const std::string &matchXml) override
    {
        m_run.kstFilter_StatusUpdate(int16_t(status), totalMatches, matchCount, matchXml);
    }
    void FilterUpdate(const std::string &appName, int32_t totalMatches, int32_t matchCount) override
    {
        m_run.kstFilter_FilterUpdate(appName, totalMatches, matchCount);
    }

private:
    SearchRun &m_run;
};

// The listener exists from construction, but the components are created only in Load. kstSearch,
// kstCompare and kstFilter stay null until then.
SearchRun::SearchRun(MainState &state, ProgramHost &program, SearchRunHost &host, const RunObjects &objects,
                     MainView &view, MainScreens &screens, MainJobs &jobs)
    : m_state(state), m_program(program), m_host(host), m_objects(objects), m_view(view), m_screens(screens),
      m_jobs(jobs), m_listener(std::make_unique<Listener>(*this))
{
}

SearchRun::~SearchRun() = default;

void SearchRun::Load(Procedure &load)
{
    load.Run([&] { kstSearch = std::make_unique<brcLocator::Search>(m_listener.get()); },
             [&] { kstCompare = std::make_unique<brcLocator::Compare>(m_listener.get()); },
             [&] { kstFilter = std::make_unique<brcLocator::Filter>(m_listener.get()); });
}

// The events document and the components are released in the reverse of the order Load created
// them.
void SearchRun::Unload(Procedure &unload)
{
    unload.Run([&] { objEventsDOM.reset(); }, [&] { kstFilter.reset(); }, [&] { kstCompare.reset(); },
               [&] { kstSearch.reset(); });
}

// searchingShown is recorded so that kstSearch_SearchUpdate can choose between moving the progress
// bar and writing the folder count.
void SearchRun::ShowSearching(bool shown)
{
    m_run.searchingShown = shown;
    m_view.SetVisible("prgSearching", shown);
}

// Only the games refresh passes true, which makes PrepareSearch require managed entries and show
// the refresh screen.
void SearchRun::butGamesSearch_Click() { RunSearchButton("butGamesSearch_click", false); }
void SearchRun::butGamesRefresh_Click() { RunSearchButton("butGamesRefresh_Click", true); }
void SearchRun::butDriversSearch_Click() { RunSearchButton("butDriversSearch_Click", false); }
// The driver types never search the installed data: a drivers refresh is a drivers search.
void SearchRun::butDriversRefresh_Click() { RunSearchButton("butDriversRefresh_Click", false); }

// While the window is busy the button does nothing, so only one run exists at a time. Busy is set
// before the preparation and cleared again if the preparation fails.
void SearchRun::RunSearchButton(std::string_view procedure, bool fRefresh)
{
    KitErrorEntry entry(m_program.Kit());
    Procedure proc(entry, MainModule, procedure, FollowAnswer);
    if (m_state.fBusy)
        return;
    bool prepared = false;
    // A run that prepares but cannot start its first type stays busy on the search screen until Cancel.
    proc.Run([&] { m_state.fBusy = true; }, [&] { prepared = PrepareSearch(fRefresh); },
             [&] {
                 if (!prepared)
                     m_state.fBusy = false;
                 else
                     StartSearch();
             });
    // A run whose handler left on an error must not keep the window busy.
    if (proc.Left() && m_state.fBusy && !prepared)
        m_state.fBusy = false;
}

// Increasing the run number makes every status handler ignore jobs started by earlier runs,
// because each compares the run its component was started in with m_run.run. The method returns
// false when the user is not logged in, when there is no application data, when there are still no
// folders after preferences, or when a refresh finds nothing managed.
bool SearchRun::PrepareSearch(bool fRefresh)
{
    KitErrorEntry entry(m_program.Kit());
    Procedure proc(entry, MainModule, "PrepareSearch");
    ++m_run.run;
    m_run.cancelled = false;
    m_run.shown.clear();
    proc.Run([&] { ResetSearch(); });

    bool loggedIn = false;
    proc.Run([&] { loggedIn = m_host.IsLoggedIn(); });
    if (!loggedIn) {
        proc.Run([&] { m_host.ShowGeneric("You must log in to access the latest patch data", false); });
        return false;
    }
    // The screen is captured before the application data is loaded or the search screen is shown,
    // so intView receives the screen the button was pressed on.
    int16_t shown = m_state.intScreen;
    bool loaded = false;
    proc.Run([&] { loaded = LoadApplicationData(); });
    if (!loaded)
        return false;

    bool noFolders = false;
    // An empty search path stops the run only from the games view or the data-update screen. From
    // other screens the run goes on.
    proc.Run([&] {
        noFolders = m_objects.settings.SearchPath().empty() &&
                    (m_state.intScreen == ScreenGamesView || m_state.intScreen == ScreenDataUpdate);
    });
    if (noFolders) {
        proc.Run([&] { m_view.SetForeColor("lblStatus", ColourDarkRed); },
                 [&] { m_view.SetCaption("lblStatus", "No search folders selected"); },
                 [&] { m_host.ShowPreferences(); });
        bool stillNone = true;
        // The path is read again after the preferences window, because the user may have chosen
        // folders there.
        proc.Run([&] { stillNone = m_objects.settings.SearchPath().empty(); });
        if (stillNone)
            return false;
    }

    if (fRefresh) {
        bool managed = false;
        proc.Run([&] {
            xml::Document &user = m_objects.data.UserDataDOM();
            // No view has loaded the user data yet: the current view's store is it.
            if (!user.DocumentElement())
                user.LoadXml(m_state.intScreen == ScreenDriversView ? m_objects.data.DriverDataStore().ReadData()
                                                            : m_objects.data.GameDataStore().ReadData());
            // A refresh needs at least one "a" element marked a_manage='1'. Without one it returns
            // false without showing any message.
            managed = bool(user.DocumentElement().SelectSingleNode(".//a[@a_manage='1']"));
        });
        if (!managed)
            return false;
    }

    proc.Run([&] { m_screens.DisplayGraphics(fRefresh ? ScreenRefresh : ScreenSearch); },
             [&] { m_state.intView = shown; },
             [&] { m_host.GetSearchTypes(m_state.intView); },
             [&] { m_objects.data.SearchResultsDOM().LoadXml(ResultsStart(m_objects.settings.DataPath())); });
    return true;
}

bool SearchRun::LoadApplicationData()
{
    KitErrorEntry entry(m_program.Kit());
    Procedure proc(entry, MainModule, "LoadApplicationData");
    // The loop repeats until the data loads and holds applications, or until the answer is 7.
    for (;;) {
        bool loaded = false;
        proc.Run([&] {
            // Held as the start-up and the data update hold it, with the text it was loaded from: the
            // same text again (the file unchanged) leaves it as it is, and the search and the
            // comparison are handed that text.
            xml::Document &data = m_objects.data.AppDataDOM();
            loaded = m_objects.data.LoadApplicationData() && HoldsApplications(data);
        });
        if (loaded)
            return true;
        // answer starts at 7, so a message window that fails to run ends the loop with false, just
        // as that answer does.
        int32_t answer = 7;
        proc.Run([&] {
            answer = m_host.ShowGeneric("You must get the latest application data before continuing\r\n\r\nWould you like "
                                 "to get the data now?",
                                 true);
        });
        if (answer == 7)
            return false;
        // The data update runs only while the window is not busy; the run is busy again after it.
        proc.Run([&] { m_state.fBusy = false; },
                 [&] {
                     if (m_jobs.GetLatestData)
                         m_jobs.GetLatestData(true, false);
                 },
                 [&] { m_state.fBusy = true; });
    }
}

// Gives each run a fresh "<events/>" document and empties both lists and all six labels. The
// progress bar is set to zero and hidden.
void SearchRun::ResetSearch()
{
    KitErrorEntry entry(m_program.Kit());
    Procedure proc(entry, MainModule, "ResetSearch");
    proc.Run([&] {
        objEventsDOM = std::make_unique<xml::Document>();
        objEventsDOM->LoadXml("<events/>");
    });
    proc.Run([&] { m_view.ClearList("lstCompareList"); }, [&] { m_view.ClearList("lstSearchResults"); });
    for (std::string_view label :
         {"lblSearchingCount", "lblFoundCount", "lblSearchStatus", "lblFolderCount", "lblCompareType", "lblResultsType"})
        proc.Run([&] { m_view.SetCaption(label, ""); });
    proc.Run([&] { m_progress.SetValue(0); }, [&] { ShowSearching(false); });
}

// stopped becomes true once Cancel is pressed or a new run begins while pending events are
// processed. The first type still marked s_processed='0' is the one searched, and when none is
// left the method returns false.
bool SearchRun::StartSearch()
{
    KitErrorEntry entry(m_program.Kit());
    Procedure proc(entry, MainModule, "StartSearch");
    const uint32_t run = m_run.run;
    const auto stopped = [&] { return m_run.cancelled || run != m_run.run; };

    proc.Run([&] { m_view.SetMousePointer(PointerHourglass); }, [&] { ResetSearch(); },
             [&] { loop::ProcessPending(); });
    if (stopped())
        return false;
    proc.Run([&] {
        m_run.searchType = m_objects.data.SearchTypesDOM().DocumentElement().SelectSingleNode(".//s[@s_processed='0']");
    });
    if (!m_run.searchType)
        return false;
    const std::string type = Attribute(m_run.searchType, "s_a_type");
    proc.Run([&] { m_host.GetSearchOptions(m_state.intView, type); });
    proc.Run([&] {
        const xml::Node first = m_objects.data.SearchOptionsDOM().DocumentElement().FirstChild();
        m_run.progressWanted = Attribute(first, "s_progress_bar") == "1";
    });

    std::string searchList;
    bool refresh = false;
    bool subFolders = true;
    // Types "5" and "6" read the driver store and search without subfolders. Type "5" takes its
    // list and description from the graphics adapter details, and type "6" searches the system
    // folder. Every other type reads the game store.
    if (type == "5" || type == "6") {
        subFolders = false;
        proc.Run([&] { m_objects.data.UserDataDOM().LoadXml(m_objects.data.DriverDataStore().ReadData()); });
        if (type == "5") {
            std::string description;
            bool adapter = false;
            proc.Run([&] { adapter = m_host.GetGraphicsDetails(searchList, description); });
            if (!adapter) {
                // In the product's own message window, like every other message of the search.
                proc.Run([&] {
                    m_host.ShowGeneric("Your PC does not have a graphics adapter with a driver installed", false);
                });
                return false;
            }
        } else {
            proc.Run([&] { searchList = m_host.SystemFolder(); });
        }
    } else {
        proc.Run([&] { m_objects.data.UserDataDOM().LoadXml(m_objects.data.GameDataStore().ReadData()); });
        // On the refresh screen, the search is handed the user data's markup instead of folders,
        // with the refresh flag set.
        if (m_state.intScreen == ScreenRefresh) {
            refresh = true;
            proc.Run([&] { searchList = m_objects.data.UserDataDOM().DocumentElement().Xml(); });
        } else {
            proc.Run([&] { searchList = m_objects.settings.SearchPath(); });
        }
    }

    proc.Run([&] { loop::ProcessPending(); });
    if (stopped())
        return false;
    proc.Run([&] { m_view.SetCaption("lblSearchStatus", "Preparing file/folder settings..."); });
    if (m_run.progressWanted)
        proc.Run([&] { m_progress.SetValue(0); }, [&] { ShowSearching(true); });
    // Each setting is made before Start, since Start receives only the list, the application text
    // and the refresh flag.
    proc.Run([&] { kstSearch->SetProcessInline(false); }, [&] { kstSearch->SetEnableFeedback(true); },
             [&] { kstSearch->SetAutoFileTypes(true); }, [&] { kstSearch->SetSubFolders(subFolders); },
             [&] { kstSearch->SetSearchCounter(m_run.progressWanted); },
             [&] { kstSearch->Start(searchList, *TextOf(m_objects.data.AppDataDOM()), refresh, ""); });
    // Nothing to search (no folders) or the component still busy: the run waits for Cancel.
    if (kstSearch == nullptr || kstSearch->Status() != JobStatus::Timer)
        return false;
    // searchRun is recorded only once the job is running. Until then the search handlers ignore
    // every event.
    m_run.searchRun = run;
    return true;
}

// Events are gathered even for an empty list, which is what the cancelled path passes. The
// comparison starts only for a non-empty list from the current run, and only if it has not been
// cancelled.
void SearchRun::SearchComplete(const std::string &strFileList)
{
    KitErrorEntry entry(m_program.Kit());
    Procedure proc(entry, MainModule, "SearchComplete");
    const uint32_t run = m_run.run;
    // Gathering reads the whole search data: the window gets a turn before the comparison starts.
    proc.Run([&] { m_host.AddEvents("search", EventsOf(strFileList), *objEventsDOM); },
             [&] { loop::ProcessPending(); });
    if (!strFileList.empty() && !m_run.cancelled && run == m_run.run)
        proc.Run([&] { StartCompare(strFileList); });
}

void SearchRun::StartCompare(const std::string &strFileList)
{
    KitErrorEntry entry(m_program.Kit());
    Procedure proc(entry, MainModule, "StartCompare");
    proc.Run([&] { m_view.SetVisible("lblFolderCount", false); }, [&] { m_view.SetVisible("lblCompareType", true); },
             [&] { m_view.SetVisible("lblResultsType", true); }, [&] { m_progress.SetValue(0); },
             [&] { ShowSearching(true); },
             [&] { m_view.SetCaption("lblSearchStatus", "Finished Searching\r\nPreparing application data..."); },
             [&] {
                 const xml::Node options = m_objects.data.SearchOptionsDOM().DocumentElement().SelectSingleNode("s");
                 const std::string name = Attribute(options, "s_a_name");
                 m_view.SetCaption("lblCompareType", "Searching for " + name);
                 m_view.SetCaption("lblResultsType", name + " Found:");
                 m_run.type = Attribute(options, "s_a_type");
                 // Starts this type's record of captions and names; kstCompare_MatchUpdate fills
                 // in the compared and found names under it.
                 m_run.shown[m_run.type] = {"Searching for " + name, name + " Found:", {}, {}};
             },
             [&] { kstCompare->SetProcessInline(false); }, [&] { kstCompare->SetEnableFeedback(true); },
             [&] {
                 kstCompare->Start(strFileList, TextOf(m_objects.data.AppDataDOM()), m_objects.data.UserDataDOM().Xml(),
                                   m_objects.data.SearchOptionsDOM().Xml());
             });
    // A job that did not start leaves the run waiting for Cancel; a job of an earlier run that still
    // holds the component does not report into this one.
    if (kstCompare != nullptr && kstCompare->Status() == JobStatus::Timer)
        m_run.compareRun = m_run.run;
}

// Follows SearchComplete: events are always gathered, and the filter starts only for a non-empty
// match list from the current run that has not been cancelled.
void SearchRun::CompareComplete(const std::string &strMatchXML)
{
    KitErrorEntry entry(m_program.Kit());
    Procedure proc(entry, MainModule, "CompareComplete");
    const uint32_t run = m_run.run;
    proc.Run([&] { m_host.AddEvents("compare", EventsOf(strMatchXML), *objEventsDOM); },
             [&] { loop::ProcessPending(); });
    if (!strMatchXML.empty() && !m_run.cancelled && run == m_run.run)
        proc.Run([&] { StartFilter(strMatchXML); });
}

void SearchRun::StartFilter(const std::string &strMatchXML)
{
    KitErrorEntry entry(m_program.Kit());
    Procedure proc(entry, MainModule, "StartFilter");
    proc.Run([&] { m_view.SetCaption("lblSearchStatus", "Finished Comparing\r\nPreparing filter options..."); },
             [&] { m_progress.SetValue(0); }, [&] { ShowSearching(true); },
             [&] { kstFilter->SetProcessInline(false); }, [&] { kstFilter->SetEnableFeedback(true); },
             [&] { kstFilter->Start(strMatchXML, m_objects.data.UserDataDOM().Xml(), 255); });
    // As in StartCompare.
    if (kstFilter != nullptr && kstFilter->Status() == JobStatus::Timer)
        m_run.filterRun = m_run.run;
}

// A result that does not parse throws inside the procedure, so the type is left unprocessed.
// Events are gathered, and repeats of the comparison's events are dropped, before CheckEvents sees
// them.
void SearchRun::FilterComplete(const std::string &strMatchXML)
{
    KitErrorEntry entry(m_program.Kit());
    Procedure proc(entry, MainModule, "FilterComplete");
    const uint32_t run = m_run.run;
    const auto stopped = [&] { return m_run.cancelled || run != m_run.run; };

    proc.Run([&] { m_view.SetMousePointer(PointerDefault); }, [&] { loop::ProcessPending(); });
    xml::Document result;
    proc.Run([&] {
        if (!result.LoadXml(strMatchXML))
            throw com::Error(ClientError, "Kestrune Client.frmMain.FilterComplete", "Unable to load matches XML");
    });
    proc.Run([&] { m_host.AddEvents("filter", EventsOf(strMatchXML), *objEventsDOM); },
             [&] { DropRepeatedEvents(*objEventsDOM); }, [&] { m_host.CheckEvents(*objEventsDOM); });
    // The cancelled marker comes from the filter's cancel handler. After it the message is shown
    // and nothing is saved.
    if (Attribute(result.DocumentElement(), "cancelled") == "1") {
        proc.Run([&] { m_host.ShowGeneric("Search cancelled by user", false); });
        return;
    }
    if (stopped())
        return;
    xml::Node type = m_run.searchType;
    // The type node is marked processed, given the filter's result, and added under the search
    // results root.
    proc.Run([&] { type.SetAttribute("s_processed", "1"); }, [&] { type.AppendChild(result.DocumentElement()); },
             [&] { m_objects.data.SearchResultsDOM().DocumentElement().AppendChild(type); },
             [&] {
                 m_view.SetCaption("lblSearchStatus",
                                   Attribute(type, "s_a_name") + " search complete\r\nProcessing results...");
             },
             [&] { loop::ProcessPending(); });
    if (stopped())
        return;
    // Only type "2" runs the duplicate and update checks.
    if (Attribute(type, "s_a_type") == "2")
        proc.Run([&] { m_host.CheckDuplicates(); }, [&] { m_host.CheckUpdates(); });
    if (stopped())
        return;

    bool more = false;
    proc.Run([&] {
        more = bool(m_objects.data.SearchTypesDOM().DocumentElement().SelectSingleNode(".//s[@s_processed='0']"));
    });
    // With no unprocessed type left, the results are saved and the run ends. Otherwise the next
    // type starts through StartSearch.
    if (!more) {
        SaveResults();
        return;
    }
    // A next type that cannot be searched stops the run unsaved: the stores stay as they were and
    // the window waits for Cancel.
    proc.Run([&] { StartSearch(); });
}

// When processing starts, the progress bar's maximum is set to the total number of folders. A
// completion that arrives after Cancel is ignored. A cancellation passes an empty list, so its
// events are gathered but no comparison starts.
void SearchRun::kstSearch_StatusUpdate(int16_t intStatus, int32_t lngTotalFolders, int32_t, int32_t, int32_t,
                                       const std::string &strFileList)
{
    // A job of an earlier, cancelled run reports into nothing.
    if (m_run.searchRun != m_run.run)
        return;
    KitErrorEntry entry(m_program.Kit());
    Procedure proc(entry, MainModule, "kstSearch_StatusUpdate", FollowAnswer);
    if (intStatus == StatusProcessing) {
        proc.Run([&] { m_view.SetVisible("picBoxSearchStatus", true); },
                 [&] { m_view.SetVisible("picBoxCompareStatus", false); },
                 [&] { m_progress.SetMax(lngTotalFolders); },
                 [&] { m_progress.SetValue(0); },
                 [&] { m_view.SetCaption("lblSearchStatus", "Searching for files..."); });
    } else if (intStatus == StatusComplete) {
        if (m_run.cancelled)
            return;
        proc.Run([&] { ShowSearching(false); }, [&] { m_view.SetCaption("lblSearchStatus", "Finished searching"); },
                 [&] { SearchComplete(strFileList); });
    } else if (intStatus == StatusCancelled) {
        proc.Run([&] { ShowSearching(false); },
                 [&] { m_view.SetCaption("lblSearchStatus", "Search cancelled by user"); },
                 [&] { SearchComplete(""); });
    }
}

void SearchRun::kstSearch_SearchUpdate(const std::string &strFolder, int32_t, int32_t lngFolderCount, int32_t,
                                       int32_t)
{
    // Folder progress is shown only on the search screen, never during a refresh.
    if (m_state.intScreen != ScreenSearch || m_run.searchRun != m_run.run)
        return;
    KitErrorEntry entry(m_program.Kit());
    Procedure proc(entry, MainModule, "kstSearch_SearchUpdate", FollowAnswer);
    proc.Run([&] { m_view.SetCaption("lblSearchStatus", DoubleAmpersands(strFolder)); },
             [&] {
                 // For example, a count of 1 gives "1 folder" and 3 gives "3 folders".
                 if (m_run.searchingShown)
                     m_progress.SetValue(lngFolderCount);
                 else
                     m_view.SetCaption("lblFolderCount",
                                       std::to_string(lngFolderCount) + (lngFolderCount > 1 ? " folders" : " folder"));
             },
             [&] { loop::ProcessPending(); });
}

// This follows the search handler, except that the progress bar's maximum is the number of
// applications and the comparison panel replaces the search panel.
void SearchRun::kstCompare_StatusUpdate(int16_t intStatus, int32_t lngTotalApps, int32_t, int32_t,
                                        const std::string &strMatchXML)
{
    if (m_run.compareRun != m_run.run)
        return;
    KitErrorEntry entry(m_program.Kit());
    Procedure proc(entry, MainModule, "kstCompare_StatusUpdate", FollowAnswer);
    if (intStatus == StatusProcessing) {
        proc.Run([&] { m_view.SetVisible("picBoxSearchStatus", false); },
                 [&] { m_view.SetVisible("picBoxCompareStatus", true); }, [&] { m_view.BringToFront("prgSearching"); },
                 [&] { m_progress.SetMax(lngTotalApps); }, [&] { m_progress.SetValue(0); },
                 [&] { m_view.SetCaption("lblSearchStatus", "Comparing versions..."); });
    } else if (intStatus == StatusComplete) {
        if (m_run.cancelled)
            return;
        proc.Run([&] { ShowSearching(false); }, [&] { m_view.SetCaption("lblSearchStatus", "Finished comparing"); },
                 [&] { CompareComplete(strMatchXML); });
    } else if (intStatus == StatusCancelled) {
        proc.Run([&] { ShowSearching(false); },
                 [&] { m_view.SetCaption("lblSearchStatus", "Compare cancelled by user"); },
                 [&] { CompareComplete(""); });
    }
}

void SearchRun::kstCompare_MatchUpdate(const std::string &strAppName, int32_t, int32_t lngAppCount,
                                       int32_t lngMatchCount, bool fMatched)
{
    if (m_run.compareRun != m_run.run)
        return;
    KitErrorEntry entry(m_program.Kit());
    Procedure proc(entry, MainModule, "kstCompare_MatchUpdate", FollowAnswer);
    // A name is recorded only if StartCompare has created an entry for the current type.
    if (const auto shown = m_run.shown.find(m_run.type); shown != m_run.shown.end())
        (fMatched ? shown->second.found : shown->second.compared).push_back(strAppName);
    if (!fMatched) {
        // The index count minus one selects the item just added. For example, the fifth
        // application compared becomes index 4.
        proc.Run([&] { m_view.AddItem("lstCompareList", strAppName); },
                 [&] { m_view.SetListIndex("lstCompareList", lngAppCount - 1); },
                 [&] { m_view.SetCaption("lblSearchingCount", std::to_string(lngAppCount)); },
                 [&] { m_progress.SetValue(lngAppCount); });
    } else {
        proc.Run([&] { m_view.AddItem("lstSearchResults", strAppName); },
                 [&] { m_view.SetListIndex("lstSearchResults", lngMatchCount - 1); },
                 [&] { m_view.SetCaption("lblFoundCount", std::to_string(lngMatchCount)); });
    }
}

// A cancelled filter passes CancelText on, so FilterComplete shows the user the cancel message.
void SearchRun::kstFilter_StatusUpdate(int16_t intStatus, int32_t lngTotalMatches, int32_t,
                                       const std::string &strMatchXML)
{
    if (m_run.filterRun != m_run.run)
        return;
    KitErrorEntry entry(m_program.Kit());
    Procedure proc(entry, MainModule, "kstFilter_StatusUpdate", FollowAnswer);
    if (intStatus == StatusProcessing) {
        proc.Run([&] { m_view.BringToFront("prgSearching"); }, [&] { m_progress.SetMax(lngTotalMatches); },
                 [&] { m_progress.SetValue(0); },
                 [&] { m_view.SetCaption("lblSearchStatus", "Filtering results..."); });
    } else if (intStatus == StatusComplete) {
        if (m_run.cancelled)
            return;
        proc.Run([&] { ShowSearching(false); }, [&] { m_view.SetCaption("lblSearchStatus", "Finished filtering"); },
                 [&] { FilterComplete(strMatchXML); });
    } else if (intStatus == StatusCancelled) {
        proc.Run([&] { ShowSearching(false); },
                 [&] { m_view.SetCaption("lblSearchStatus", "Filter cancelled by user"); },
                 [&] { FilterComplete(std::string(CancelText)); });
    }
}

// Only the match count is used; it moves the progress bar.
void SearchRun::kstFilter_FilterUpdate(const std::string &, int32_t, int32_t lngMatchCount)
{
    if (m_run.filterRun != m_run.run)
        return;
    KitErrorEntry entry(m_program.Kit());
    Procedure proc(entry, MainModule, "kstFilter_FilterUpdate", FollowAnswer);
    proc.Run([&] { m_progress.SetValue(lngMatchCount); });
}

// Does nothing outside the search and refresh screens. Each component that is not idle is
// cancelled, and pending events are then processed so that its cancelled status can arrive before
// the reset. Busy is cleared only after the reset.
void SearchRun::butCancel_Click()
{
    KitErrorEntry entry(m_program.Kit());
    Procedure proc(entry, MainModule, "butCancel_click", FollowAnswer);
    if (m_state.intScreen != ScreenSearch && m_state.intScreen != ScreenRefresh)
        return;
    // Also stops the run between two jobs, where no component has a job to cancel.
    m_run.cancelled = true;
    proc.Run([&] {
                 if (kstSearch && kstSearch->Status() != JobStatus::Idle)
                     kstSearch->Cancel();
             },
             [&] {
                 if (kstCompare && kstCompare->Status() != JobStatus::Idle)
                     kstCompare->Cancel();
             },
             [&] {
                 if (kstFilter && kstFilter->Status() != JobStatus::Idle)
                     kstFilter->Cancel();
             },
             [&] { loop::ProcessPending(); }, [&] { ResetSearch(); }, [&] { m_view.SetMousePointer(PointerDefault); },
             [&] { m_state.fBusy = false; }, [&] { loop::ProcessPending(); },
             [&] {
                 m_view.SetCaption("lblSearchStatus",
                                   m_state.intScreen == ScreenRefresh ? "Refresh cancelled" : "Search cancelled");
             });
}

} // namespace Kestrune
