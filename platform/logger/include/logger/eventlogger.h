// The error logger that the programs and brcLocator hand their error reports to.
//
// Each report is answered with the action the failing procedure takes, appended to the log file
// when one is set, and, in the collecting mode, kept as an event until the owner takes the events
// out as an `events` element. One logger serves one thread; nothing here takes a lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace logger {

// Event types of a report.
inline constexpr int32_t EventError = 1;
inline constexpr int32_t EventWarning = 2;
inline constexpr int32_t EventInformation = 3;

// Actions returned to a failing procedure.
inline constexpr int32_t ActionLeave = 3;
inline constexpr int32_t ActionRetry = 4;
inline constexpr int32_t ActionGoOn = 5;

// Mode of a logger that keeps its reports as events (brcLocator's). Every other mode (the client
// sets 3, the download tool 1) keeps none: those loggers live for the whole run and nobody takes
// their events, so keeping them would only grow.
inline constexpr int32_t ModeCollect = 0;
// The client's mode: a report with the display flags set is shown to the user, who chooses the
// action; one without them is only logged, and the failing procedure goes on.
inline constexpr int32_t ModeAsk = 3;

// One report as the user is shown it.
struct Report {
    int32_t number;
    std::string_view description;
    int32_t eventType;
    std::string_view project;
    std::string_view module;
    std::string_view procedure;
    std::string_view source;
};

// The window that shows a report and answers the user's choice: 3 leave (Abort), 4 retry, 5 go on
// (Ignore). The program plugs in its own; tests a scripted one.
using AnswerWindow = std::function<int32_t(const Report &report)>;

// The text of an event's `description` is the report's description between these two markers;
// readers drop 9 characters in front and 3 behind. The markers are plain characters of the text
// (escaped in the markup), so any description, "]]>" and markup included, comes back exactly.
inline constexpr std::string_view DescriptionOpen = "<![CDATA[";
inline constexpr std::string_view DescriptionClose = "]]>";

// What a reader of the `description` text gets back: the text without its markers.
std::string UnwrapDescription(std::string_view text);

class EventLogger {
public:
    using Now = std::function<std::chrono::system_clock::time_point()>;

    explicit EventLogger(Now now = {});
    ~EventLogger();
    EventLogger(const EventLogger &) = delete;
    EventLogger &operator=(const EventLogger &) = delete;

    int32_t Mode() const { return m_mode; }
    void SetMode(int32_t mode) { m_mode = mode; }

    // "" (the default) writes nothing. Each report becomes one line appended to the file
    // (created with mode 0600): local time, type, number, project, module, procedure, source and
    // description, separated by tabs.
    const std::string &LogFile() const { return m_logFile; }
    void SetLogFile(std::string path);

    // Shows reports in ModeAsk; without one, such reports are answered as in the other modes.
    void SetAnswerWindow(AnswerWindow window) { m_answerWindow = std::move(window); }

    // Takes one report and answers the action. In ModeAsk with a display flag set, the answer
    // window's (when one is plugged in); in ModeAsk without display flags, go on (5). Otherwise
    // errors leave the failing procedure (3) and warnings and information go on (5): retry (4)
    // comes only from a person, since with nobody to fix the cause the same statement would fail
    // again for ever. The reserved number is recorded only; a log file that cannot be written does
    // not change the answer (see LogFileError).
    int32_t Log(int32_t number, std::string_view description, int32_t eventType, std::string_view project,
                std::string_view module, std::string_view procedure, bool display1, bool display2,
                std::string_view source, int32_t reserved);

    // The collected events as an `events` element, in the order of the reports:
    // <events><event type="1"><description>&lt;![CDATA[text]]&gt;</description></event></events>.
    // The text always loads as XML: bytes that are not valid UTF-8 and characters XML cannot carry
    // become U+FFFD.
    std::string Events();

    // The two closing operations, called in this order after Events(). ClearEvents drops the
    // events the last Events() handed out; a report made since then stays for the next call.
    void ClearEvents();
    void CloseLogFile();

    // Why the last write to the log file failed; nullopt after a write that worked.
    const std::optional<std::string> &LogFileError() const { return m_logFileError; }

private:
    struct Event {
        int32_t type;
        std::string description;
    };

    void WriteLine(const std::string &line);

    Now m_now;
    AnswerWindow m_answerWindow;
    int32_t m_mode = ModeCollect;
    std::string m_logFile;
    int m_fd = -1;
    std::optional<std::string> m_logFileError;
    std::vector<Event> m_events;
    size_t m_handedOut = 0;
};

} // namespace logger
