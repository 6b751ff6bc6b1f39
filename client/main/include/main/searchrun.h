// The main window's search run: the four search buttons, the run's preparation, the chain of the
// search, compare and filter components' jobs with their events and progress, the cancel button,
// and the saving of the run's results. It owns the three components and hears their events; it
// works on the window's shared state, shows its screens through MainScreens, starts the data
// update through MainJobs, draws through its MainView, works on the client's objects it is lent
// (RunObjects) and calls the client's routines through its SearchRunHost.
#pragma once

#include "main/runprogress.h"
#include "main/searchrunhost.h"

#include "xml/xml.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace brcLocator {
class Search;
class Compare;
class Filter;
}
namespace logger {
class Procedure;
}

namespace Kestrune {

class MainScreens;
class MainView;
class ProgramHost;
struct MainJobs;
struct MainState;

class SearchRun {
public:
    SearchRun(MainState &state, ProgramHost &program, SearchRunHost &host, const RunObjects &objects, MainView &view,
              MainScreens &screens, MainJobs &jobs);
    ~SearchRun();
    SearchRun(const SearchRun &) = delete;
    SearchRun &operator=(const SearchRun &) = delete;

    // The window's load makes the three components, its unload releases them with the events a
    // run gathered: steps of the window's own procedures.
    void Load(logger::Procedure &load);
    void Unload(logger::Procedure &unload);
    // Between the load and the unload.
    bool Loaded() const { return kstSearch != nullptr; }

    void butGamesSearch_Click();
    void butGamesRefresh_Click();
    void butDriversSearch_Click();
    void butDriversRefresh_Click();
    bool PrepareSearch(bool fRefresh);
    bool LoadApplicationData();
    void ResetSearch();
    bool StartSearch();
    void SearchComplete(const std::string &strFileList);
    void StartCompare(const std::string &strFileList);
    void CompareComplete(const std::string &strMatchXML);
    void StartFilter(const std::string &strMatchXML);
    void FilterComplete(const std::string &strMatchXML);
    void kstSearch_StatusUpdate(int16_t intStatus, int32_t lngTotalFolders, int32_t lngFolderCount,
                                int32_t lngTotalFiles, int32_t lngFileCount, const std::string &strFileList);
    void kstSearch_SearchUpdate(const std::string &strFolder, int32_t lngTotalFolders, int32_t lngFolderCount,
                                int32_t lngTotalFiles, int32_t lngFileCount);
    void kstCompare_StatusUpdate(int16_t intStatus, int32_t lngTotalApps, int32_t lngAppCount, int32_t lngMatchCount,
                                 const std::string &strMatchXML);
    void kstCompare_MatchUpdate(const std::string &strAppName, int32_t lngAppTypeID, int32_t lngAppCount,
                                int32_t lngMatchCount, bool fMatched);
    void kstFilter_StatusUpdate(int16_t intStatus, int32_t lngTotalMatches, int32_t lngMatchCount,
                                const std::string &strMatchXML);
    void kstFilter_FilterUpdate(const std::string &strAppName, int32_t lngTotalMatches, int32_t lngMatchCount);
    void butCancel_Click();

    // Stores the run's results with the server's patch and rating data.
    void SaveResults();

private:
    // Which run each component's job belongs to (a job that outlives a cancelled run is ignored).
    struct RunState {
        uint32_t run = 0;
        uint32_t searchRun = 0;
        uint32_t compareRun = 0;
        uint32_t filterRun = 0;
        bool cancelled = false;
        bool progressWanted = false;
        bool searchingShown = false;
        // What the search screen showed of each search type of the run (by s_a_type): the two
        // lists' headings and names, shown again beside the type's summary when the run is saved.
        struct TypeShown {
            std::string compareType, resultsType;
            std::vector<std::string> compared, found;
        };
        std::map<std::string, TypeShown> shown;
        std::string type;
        // The search type the run is on: a node of the search types document.
        xml::Node searchType;
    };
    // One processed search type of the results, as the saving goes through it: its element, its
    // installed data (then the copy merged with the patches, and that copy's text as counted),
    // and its counts.
    struct SavedType {
        xml::Node s;
        xml::Node data;
        std::string type;
        std::string name;
        int32_t managed = 0;
        int32_t patchCount = 0;
        bool merged = false;
        std::string counted;
    };
    // The saving's steps, each reporting into the saving's procedure. SaveType and the stores are
    // false when the saving stops (no graphics adapter to rate the drivers by).
    bool SaveType(logger::Procedure &proc, const xml::Node &s, xml::Document &working);
    void MergePatches(logger::Procedure &proc, SavedType &saved, xml::Document &working);
    bool StoreType(logger::Procedure &proc, SavedType &saved);
    bool StoreGraphicsDrivers(logger::Procedure &proc, SavedType &saved);
    void StoreWindowsApi(const SavedType &saved);
    void TellType(logger::Procedure &proc, const SavedType &saved);
    void EndSave(logger::Procedure &proc);
    void ShowTypeResults(const std::string &type);
    void ShowSearching(bool shown);
    void RunSearchButton(std::string_view procedure, bool fRefresh);
    void ShowRunView();

    MainState &m_state;
    ProgramHost &m_program;
    SearchRunHost &m_host;
    RunObjects m_objects;
    MainView &m_view;
    MainScreens &m_screens;
    MainJobs &m_jobs;
    RunProgress m_progress{m_view, "prgSearching"};
    RunState m_run;

    // The components' events, handed to the handlers above; made before the components, which
    // hold it, and released after them.
    class Listener;
    std::unique_ptr<Listener> m_listener;
    std::unique_ptr<brcLocator::Search> kstSearch;
    std::unique_ptr<brcLocator::Compare> kstCompare;
    std::unique_ptr<brcLocator::Filter> kstFilter;
    // The events a run gathers, by job.
    std::unique_ptr<xml::Document> objEventsDOM;
};

} // namespace Kestrune
