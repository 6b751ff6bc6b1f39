// The main window's data update: the server's application data header against the local data's
// date, the download of newer data through the window's transfer object with its progress, and
// the patch refresh after it. It works on the window's shared state (MainShell), draws through its
// MainView and reaches the client's objects through its SearchRunHost.
#pragma once

#include "main/runprogress.h"

#include "com/currency.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace Kestrune {

class MainShell;
class MainView;
class ProgramHost;
class SearchRunHost;

class DataUpdate {
public:
    DataUpdate(MainShell &shell, ProgramHost &program, SearchRunHost &host, MainView &view);
    DataUpdate(const DataUpdate &) = delete;
    DataUpdate &operator=(const DataUpdate &) = delete;

    bool GetLatestData(bool fDownload, bool fRefresh);
    void butGetLatest_Click();
    void kstFileTransfer_Started(const std::string &strSource, const std::string &strDestination,
                                 const std::string &strTempPath, com::Currency curTotalBytes, bool fResumed);
    void kstFileTransfer_Update(com::Currency curBytesReceived, com::Currency curTotalBytes, com::Currency curRate,
                                com::Currency curTime, int16_t intPercentage);
    void kstFileTransfer_Stopped(int16_t intStatus, com::Currency curBytesReceived, com::Currency curTotalBytes,
                                 com::Currency curRate, com::Currency curTime);

private:
    // The data file's flags before the download (they come back when it fails) and whether the
    // transfer has stopped.
    struct UpdateState {
        bool appDataEncrypt = false;
        bool appDataCompress = false;
        bool transferStopped = false;
    };

    MainShell &m_shell;
    ProgramHost &m_program;
    SearchRunHost &m_host;
    MainView &m_view;
    RunProgress m_progress{m_view, "prgGetLatest"};
    UpdateState m_run;
};

} // namespace Kestrune
