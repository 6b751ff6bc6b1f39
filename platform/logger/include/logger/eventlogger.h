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

    // Takes one report and answers the action: errors leave the failing procedure (3), warnings
    // and information go on (5). It never answers retry (4): with nobody to fix the cause, the
    // same statement would fail again for ever. The two display flags and the reserved number are
    // recorded only; a log file that cannot be written does not change the answer (see
    // LogFileError).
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
    int32_t m_mode = ModeCollect;
    std::string m_logFile;
    int m_fd = -1;
    std::optional<std::string> m_logFileError;
    std::vector<Event> m_events;
    size_t m_handedOut = 0;
};

} // namespace logger
