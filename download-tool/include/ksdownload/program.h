// The download tool's program: its entry Main, its shut-down CloseApp, its one error entry and its
// message routine, with the state they share for the whole process.
//
// Main runs the whole download: it reads the argument file named on the command line, checks the
// nine fields and calls the download window's DownloadFile, which returns once the download has
// ended (the window is gone: the program ends) or is paused (the window stays; a resume runs Main
// again from the pause button).
#pragma once

#include "ksdownload/ports.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kstConfig {
class Settings;
}
namespace kstSOAP {
class SOAP;
}
namespace session {
class ServerSession;
}
namespace qvxTransfer {
class HTTP;
}
namespace logger {
class EventLogger;
}
namespace shell {
class Launcher;
}

namespace ksdownload {

class DownloadSession;

inline constexpr std::string_view ProjectTitle = "Kestrune Download Tool";
// The tool's own error number: the object-error base plus 513.
inline constexpr int32_t ToolError = static_cast<int32_t>(0x80040201u);

// Message flags of MessageBox.
inline constexpr int32_t MessageYesNo = 4;
inline constexpr int32_t MessageCritical = 16;
inline constexpr int32_t AnswerYes = 6;
inline constexpr int32_t AnswerNo = 7;

// The outside world of the program; Desktop() gives the real one without windows.
struct ToolEnvironment {
    // The arguments after the program's name.
    std::vector<std::string> commandLine;
    std::function<std::unique_ptr<kstConfig::Settings>()> newSettings;
    std::function<std::unique_ptr<kstSOAP::SOAP>()> newSOAP;
    std::function<std::unique_ptr<qvxTransfer::HTTP>()> newHTTP;
    std::function<std::string()> computerName;
    // The login server used when field 5 is empty.
    std::string defaultLoginServer;
    // Between looks at the transfer's state while the window waits after an error: runs the
    // window's events, waiting a little for them.
    std::function<void()> waitForEvents;
    MessageWindow *messages = nullptr;
    // Starts the virus scanner and opens the finished file.
    shell::Launcher *launcher = nullptr;
    // Makes the download window for its logic when it loads.
    std::function<std::unique_ptr<DownloadView>(DownloadSession &)> newView;
};

// The real objects, the computer's name, the built-in login server and a short sleep between
// looks; the windows, the launcher and the command line are left to the caller.
ToolEnvironment DefaultEnvironment();

// Flags of an error report: the two display flags and whether the procedure goes on regardless.
struct ReportFlags {
    bool display = false;
    bool goOn = false;
};
inline constexpr ReportFlags HandlerFlags{true, false};  // Main, window, button, timer, transfer handlers
inline constexpr ReportFlags RoutineFlags{false, true};  // formatting, messages, DownloadFile, layout
inline constexpr ReportFlags CloseAppFlags{false, false};

class Program {
public:
    explicit Program(ToolEnvironment environment);
    ~Program();
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    void Main();
    void CloseApp();
    // Logs the report and answers the action: 3 leave, 4 retry, 5 go on (always 5 with goOn).
    int32_t HandleError(int32_t number, const std::string &description, std::string_view module,
                        std::string_view procedure, ReportFlags flags, const std::string &source);
    // Shows the message; answers 6 Yes or 7 No to a question (flag 4), else the last answer.
    int32_t MessageBox(const std::string &message, int32_t flags, std::string_view title);

    // Runs one statement of a procedure: a failure goes to the error entry, whose action is
    // followed. False when the procedure must leave.
    bool Step(std::string_view module, std::string_view procedure, ReportFlags flags, const std::function<void()> &statement);

    // The program-wide state.
    kstConfig::Settings *Settings() const;
    kstSOAP::SOAP *SOAP() const;
    // The server object with the login server it is pointed at.
    session::ServerSession &Session() const;
    // Sets SessionID to 0 before letting the object go, so the client's session is never logged out.
    void ReleaseSOAP();
    bool OpenWhenDone() const;
    const std::string &DestinationFile() const;
    const std::string &TempFile() const;
    void SetTempFile(std::string path);
    bool ErrorSeen() const;
    // The download window's logic; null until the first download loads it.
    DownloadSession *Window() const;
    const ToolEnvironment &Environment() const;

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace ksdownload
