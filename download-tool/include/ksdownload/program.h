// The download tool's program: its entry Main, its shut-down CloseApp, its one error entry and its
// message routine, with the state they share for the whole process; the download window's logic
// runs on it as its host.
//
// Main runs the whole download: it reads the argument file named on the command line, checks the
// nine fields and calls the download window's DownloadFile, which returns once the download has
// ended (the window is gone: the program ends) or is paused (the window stays; a resume runs Main
// again from the pause button).
#pragma once

#include "ksdownload/downloadhost.h"
#include "ksdownload/environment.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace ksdownload {

class DownloadSession;

class Program final : public DownloadHost {
public:
    explicit Program(ToolEnvironment environment);
    ~Program() override;
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    void Main() override;
    void CloseApp() override;
    int32_t HandleError(int32_t number, const std::string &description, std::string_view module,
                        std::string_view procedure, ReportFlags flags, const std::string &source) override;
    bool ErrorSeen() const override;
    int32_t MessageBox(const std::string &message, int32_t flags, std::string_view title) override;

    kstConfig::Settings *Settings() const override;
    session::ServerSession &Session() const override;
    const std::string &DestinationFile() const override;
    bool OpenWhenDone() const override;
    const std::string &TempFile() const override;
    void SetTempFile(std::string path) override;
    const ToolEnvironment &Environment() const override;

    // The download window's logic; null until the first download loads it.
    DownloadSession *Window() const;
    // The process's status once Main has returned: 1 when no download began (the argument file or
    // its fields refused, the settings or the server object not made), else 0; how a download ended
    // the window has shown.
    int ExitStatus() const;

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace ksdownload
