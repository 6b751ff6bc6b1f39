// What the download window's logic takes from the program that runs it: the error entry, the
// message window, the settings and the server session, the files of this download, the outside
// world, and the program's start (a resume runs it again) and close (the window's unloading runs
// it). Program is the real one; tests plug in a small fake.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kstConfig {
class Settings;
}
namespace session {
class ServerSession;
}

namespace ksdownload {

struct ToolEnvironment;

inline constexpr std::string_view ProjectTitle = "Kestrune Download Tool";
// The tool's own error number: the object-error base plus 513.
inline constexpr int32_t ToolError = static_cast<int32_t>(0x80040201u);

// Message flags of MessageBox.
inline constexpr int32_t MessageYesNo = 4;
inline constexpr int32_t MessageCritical = 16;
inline constexpr int32_t AnswerYes = 6;
inline constexpr int32_t AnswerNo = 7;

// Flags of an error report: the two display flags and whether the procedure goes on regardless.
struct ReportFlags {
    bool display = false;
    bool goOn = false;
};
inline constexpr ReportFlags HandlerFlags{true, false};  // Main, window, button, timer, transfer handlers
inline constexpr ReportFlags RoutineFlags{false, true};  // formatting, messages, DownloadFile, layout
inline constexpr ReportFlags CloseAppFlags{false, false};

class DownloadHost {
public:
    virtual ~DownloadHost() = default;

    // The error entry: logs the report and answers the action, 3 leave, 4 retry, 5 go on (always 5
    // with goOn). Every report counts as an error seen.
    virtual int32_t HandleError(int32_t number, const std::string &description, std::string_view module,
                                std::string_view procedure, ReportFlags flags, const std::string &source) = 0;
    // After an error, cancel and close unload the window at once.
    virtual bool ErrorSeen() const = 0;
    // Shows the message; answers 6 Yes or 7 No to a question (flag 4), else the last answer.
    virtual int32_t MessageBox(const std::string &message, int32_t flags, std::string_view title) = 0;

    // Null until Main has made them.
    virtual kstConfig::Settings *Settings() const = 0;
    // The server object with the login server it is pointed at.
    virtual session::ServerSession &Session() const = 0;

    // The download's destination, whether it opens once complete, and its partial file.
    virtual const std::string &DestinationFile() const = 0;
    virtual bool OpenWhenDone() const = 0;
    virtual const std::string &TempFile() const = 0;
    virtual void SetTempFile(std::string path) = 0;

    virtual const ToolEnvironment &Environment() const = 0;

    virtual void Main() = 0;
    virtual void CloseApp() = 0;
};

// Runs one statement of a procedure: a failure goes to the host's error entry, whose action is
// followed (a retry runs the statement again). False when the procedure must leave.
bool Step(DownloadHost &host, std::string_view module, std::string_view procedure, ReportFlags flags,
          const std::function<void()> &statement);

} // namespace ksdownload
