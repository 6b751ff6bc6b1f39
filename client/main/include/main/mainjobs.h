// The jobs that the start-up actions, the automation timer, the tray menu and the keys start: the
// data update and the games search and refresh runs. The main window's search run and data update
// provide them; one left empty does nothing (GetLatestData then finds no new data).
#pragma once

#include <functional>

namespace Kestrune {

struct MainJobs {
    // fDownload: download new data without asking; fRefresh: a refresh search after a download
    // when AutoRefresh is on. True when new data was found and its download started.
    std::function<bool(bool fDownload, bool fRefresh)> GetLatestData;
    std::function<void()> butGamesSearch_Click;
    std::function<void()> butGamesRefresh_Click;
};

} // namespace Kestrune
