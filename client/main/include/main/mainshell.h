// The main window's logic (frmMain without its widgets): the state every part of the window
// shares, the component objects it owns, its load and unload, the screens and status line, the
// co-brand additions, the layout and the hover tick. It owns the window's parts: the view pane
// (Browser), the tray (Tray) and the keys and commands (Commands), whose handlers the window calls
// on the part. It draws through a MainView and reaches the program through a MainHost, so tests
// drive it without a display.
#pragma once

#include "main/mainhost.h"
#include "main/mainjobs.h"
#include "main/mainscreens.h"
#include "main/mainstate.h"
#include "main/mainview.h"

#include "com/currency.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace brcLocator {
class Search;
class Compare;
class Filter;
}
namespace qvxTransfer {
class HTTP;
}
namespace kit {
struct FormLayout;
}
namespace xml {
class Document;
}

namespace Kestrune {

class MainBrowser;
class MainCommands;
class MainTray;

// The state every part shares (fBusy, intScreen …) is the shell's MainState, lent to the parts.
class MainShell : public MainState, private MainScreens {
public:
    MainShell(MainHost &host, MainView &view);
    ~MainShell();
    MainShell(const MainShell &) = delete;
    MainShell &operator=(const MainShell &) = delete;

    // The window's parts: the window and the tests call their handlers there.
    MainBrowser &Browser() { return *m_browser; }
    MainTray &Tray() { return *m_tray; }
    MainCommands &Commands() { return *m_commands; }

    // The events a search run gathers; the partner logo's web page.
    std::unique_ptr<xml::Document> objEventsDOM;
    std::string strLogoURL;

    // The component objects, from the load to the unload.
    std::unique_ptr<brcLocator::Search> kstSearch;
    std::unique_ptr<brcLocator::Compare> kstCompare;
    std::unique_ptr<brcLocator::Filter> kstFilter;
    std::unique_ptr<qvxTransfer::HTTP> kstFileTransfer;

    // The outline's points (0 outside 0 to 40).
    static int16_t GP0X(int16_t n);
    static int16_t GP0Y(int16_t n);

    // Whether the tray icon shows, and showing or removing it (Tray()).
    bool InTray() const override;
    void SetInTray(bool inTray);

    // The load's own steps; the window's recipe has given it its icon, caption, outline, size,
    // place, taskbar button, pointer and layout before (see frmmain.h).
    void Form_Load();
    void Form_Unload();

    // Screens.
    void DisplayGraphics(int32_t screen) override;
    void Set_All_Invisible();
    void ConnectionStatus() override;
    void SetLegend(int16_t screen);

    // The browser pane as far as the load and the template lists need it; the rest is Browser().
    void LoadBrowser(const std::string &url, int16_t screen, bool applyTemplate) override;
    void LoadTemplates();
    std::string GetTemplate();
    void SelectDataView(int16_t view);
    void cboXSLT_Click(int16_t index);

    // Co-brand.
    void ApplySkinPictures();
    void BrandApp();
    void picLogo_Click();
    void butKovexLink_Click();

    // Layout and hover: PositionGraphics places and scales the window's layout model (the window
    // applies it); the tick runs every 50 ms.
    void PositionGraphics(kit::FormLayout &form);
    void tmrMain_Timer();

    // The tooltips of the load, in order: control and text.
    std::vector<std::pair<std::string, std::string>> ToolTips();

    // The search run: the four buttons, its steps, the components' events and the cancel button.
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

    // The data update and the transfer's events.
    bool GetLatestData(bool fDownload, bool fRefresh);
    void butGetLatest_Click();
    void kstFileTransfer_Started(const std::string &strSource, const std::string &strDestination,
                                 const std::string &strTempPath, com::Currency curTotalBytes, bool fResumed);
    void kstFileTransfer_Update(com::Currency curBytesReceived, com::Currency curTotalBytes, com::Currency curRate,
                                com::Currency curTime, int16_t intPercentage);
    void kstFileTransfer_Stopped(int16_t intStatus, com::Currency curBytesReceived, com::Currency curTotalBytes,
                                 com::Currency curRate, com::Currency curTime);

    // The jobs that the tray and the keys start: the search run's and the data update's above.
    MainJobs jobs;

private:
    void CheckPatchFolder();

    // The search run's own state: which run each component's job belongs to (a job that outlives
    // a cancelled run is ignored), and the progress bars as the window's logic set them.
    struct RunState {
        uint32_t run = 0;
        uint32_t searchRun = 0;
        uint32_t compareRun = 0;
        uint32_t filterRun = 0;
        bool cancelled = false;
        bool progressWanted = false;
        bool searchingShown = false;
        int32_t searchingMaximum = 100;
        int32_t getLatestMaximum = 100;
        bool appDataEncrypt = false;
        bool appDataCompress = false;
        bool transferStopped = false;
        // What the search screen showed of each search type of the run (by s_a_type): the two
        // lists' headings and names, shown again beside the type's summary when the run is saved.
        struct TypeShown {
            std::string compareType, resultsType;
            std::vector<std::string> compared, found;
        };
        std::map<std::string, TypeShown> shown;
        std::string type;
    };
    void ShowTypeResults(const std::string &type);
    void SetProgressMax(std::string_view bar, int32_t maximum);
    void SetProgressValue(std::string_view bar, int32_t value);
    void ShowSearching(bool shown);
    void RunSearchButton(std::string_view procedure, bool fRefresh);
    void EndUnstartedRun();
    void ShowRunView();
    int32_t ShowGenericMessage(const std::string &text, bool question);
    RunState m_run;

    // What the parts call back: the screens, the status line and the tray icon's state.
    MainScreens &Screens() { return *this; }

    class Listeners;
    MainHost &m_host;
    MainView &m_view;
    std::unique_ptr<MainBrowser> m_browser;
    std::unique_ptr<MainCommands> m_commands;
    std::unique_ptr<MainTray> m_tray;
    std::unique_ptr<Listeners> m_listeners;
};

} // namespace Kestrune
