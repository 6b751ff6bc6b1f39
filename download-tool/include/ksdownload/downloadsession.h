// The download window's logic: DownloadFile, which announces the download to the server inside the
// client's session and runs one resumable transfer, the transfer's event handlers, and the pause,
// cancel and close controls, on the host that runs it (the program). Everything runs on the window
// thread; the transfer runs the window's events between its chunks, so clicks arrive inside
// DownloadFile.
#pragma once

#include "ksdownload/ports.h"

#include <cstdint>
#include <memory>
#include <string>

namespace session {
struct DownloadRequest;
}

namespace ksdownload {

class DownloadHost;

// Status codes that DownloadEnd sends.
inline constexpr int32_t EndCompleted = 2;
inline constexpr int32_t EndCancelled = 3;
inline constexpr int32_t EndNoFileName = 4;
inline constexpr int32_t EndPaused = 5;

class DownloadSession {
public:
    explicit DownloadSession(DownloadHost &host);
    ~DownloadSession();
    DownloadSession(const DownloadSession &) = delete;
    DownloadSession &operator=(const DownloadSession &) = delete;

    // Loading makes the window and the transfer object; unloading takes the window down and shuts
    // the program (CloseApp). A transfer still running when the window unloads is stopped unheard.
    void Load();
    void Unload();
    bool Loaded() const;

    // Returns when the download has ended (the window has unloaded) or is paused.
    void DownloadFile(const session::DownloadRequest &request);

    // The controls. Pause stops the transfer and keeps the window; pressed again it resumes (Main
    // runs again). Cancel stops the transfer, or unloads at once after an error or while paused.
    void butPause_Click();
    void butCancel_Click();
    // Key codes as the window sees them; Escape (27) is cancel.
    void Form_KeyDown(int keyCode);
    // The title-bar control's close zone: the cancel rule, with the cancel flag set last.
    void CloseZone();

    bool Paused() const;
    DownloadView *View() const;

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace ksdownload
