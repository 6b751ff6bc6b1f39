// The main window's data update: the server's application data header against the local data's
// date, the download of newer data through the transfer object it owns, with its progress, and the
// patch refresh after it. It works on the window's shared state, shows its screen through
// MainScreens, starts the refresh search through MainJobs, draws through its MainView, works on the
// client's objects it is lent (RunObjects) and calls the client's routines through its
// SearchRunHost.
#pragma once

#include "main/runprogress.h"
#include "main/searchrunhost.h"

#include "com/currency.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace logger {
class Procedure;
}
namespace qvxTransfer {
class HTTP;
}

namespace Kestrune {

class MainScreens;
class MainView;
class ProgramHost;
struct MainJobs;
struct MainState;

class DataUpdate {
public:
    DataUpdate(MainState &state, ProgramHost &program, SearchRunHost &host, const RunObjects &objects, MainView &view,
               MainScreens &screens, MainJobs &jobs);
    ~DataUpdate();
    DataUpdate(const DataUpdate &) = delete;
    DataUpdate &operator=(const DataUpdate &) = delete;

    // The window's load makes the transfer object, its unload releases it: steps of the window's
    // own procedures.
    void Load(logger::Procedure &load);
    void Unload(logger::Procedure &unload);
    // Between the load and the unload.
    bool Loaded() const { return kstFileTransfer != nullptr; }

    bool GetLatestData(bool fDownload, bool fRefresh);
    void butGetLatest_Click();
    void kstFileTransfer_Started(const std::string &strSource, const std::string &strDestination,
                                 const std::string &strTempPath, com::Currency curTotalBytes, bool fResumed);
    void kstFileTransfer_Update(com::Currency curBytesReceived, com::Currency curTotalBytes, com::Currency curRate,
                                com::Currency curTime, int16_t intPercentage);
    void kstFileTransfer_Stopped(int16_t intStatus, com::Currency curBytesReceived, com::Currency curTotalBytes,
                                 com::Currency curRate, com::Currency curTime);

private:
    // What the server's header says of its application data.
    struct ServerData {
        bool read = false; // a header came and was read
        std::string url;
        // The data's address on the login server; none when url leads elsewhere.
        std::optional<std::string> address;
        bool encrypted = false;
        bool compressed = false;
        // Newer than the local data, or either date unreadable.
        bool fresh = false;
    };
    // The update's steps, each reporting into the update's procedure. DecideDownload asks the user
    // when fDownload is not set, and gives the status text.
    void ShowChecking(logger::Procedure &proc);
    ServerData ReadServerData(logger::Procedure &proc);
    bool DecideDownload(logger::Procedure &proc, const ServerData &server, bool fDownload, std::string &status);
    // Runs the download; false when it could not start (something in its way, said in the status
    // line).
    bool Download(logger::Procedure &proc, const ServerData &server);
    // The transfer, a failure it raises kept for the status line.
    void Transfer(const std::string &address, const std::string &downloaded);
    void EndCheck(logger::Procedure &proc);
    // The new data in place of the old, its patches refreshed; the old data stays when it does
    // not load. Runs in the Stopped handler of a complete download.
    void TakeNewData(logger::Procedure &proc);
    // The status text of an update that kept the old data: what failed, and why when known.
    void ShowKept(const std::string &what);

    // How the download is packed (the header's flags), where the transfer keeps what it has
    // received, whether the transfer has stopped, and the last failure it told.
    struct UpdateState {
        bool encrypted = false;
        bool compressed = false;
        std::string partial;
        bool transferStopped = false;
        std::string transferError;
    };

    MainState &m_state;
    ProgramHost &m_program;
    SearchRunHost &m_host;
    RunObjects m_objects;
    MainView &m_view;
    MainScreens &m_screens;
    MainJobs &m_jobs;
    RunProgress m_progress{m_view, "prgGetLatest"};
    UpdateState m_run;

    // The transfer's events, handed to the handlers above; made before the transfer object, which
    // holds it, and released after it.
    class Listener;
    std::unique_ptr<Listener> m_listener;
    std::unique_ptr<qvxTransfer::HTTP> kstFileTransfer;
};

} // namespace Kestrune
