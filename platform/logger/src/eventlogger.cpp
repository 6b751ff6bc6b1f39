/*
 * Implements the event logger. Log does three things in order: it keeps the report as an event
 * when the mode is ModeCollect, writes one tab-separated line when a log file path is set, and
 * then picks the answer from the mode, the display flags and the answer window. The log file
 * descriptor is opened on the first line written and stays open until CloseLogFile, until
 * SetLogFile is given another path, or until destruction. Events renders the kept events through
 * the shared escaping helpers and remembers how many it rendered, so that ClearEvents removes
 * exactly those.
 */
#include "logger/eventlogger.h"

#include "eventstext_p.h"

#include "files/filedescriptor.h"
#include "files/wholefile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace logger {

namespace {

// The result is always 19 characters ("YYYY-MM-DD HH:MM:SS") for four-digit years, well inside the
// 32-byte buffer; localtime_r fills the caller's tm rather than a shared static one.
std::string LocalTimeText(std::chrono::system_clock::time_point when)
{
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

// Any other value still gets a readable field, for example 7 becomes "Type 7", so a line is
// written for every report.
std::string TypeText(int32_t eventType)
{
    switch (eventType) {
    case EventError: return "Error";
    case EventWarning: return "Warning";
    case EventInformation: return "Information";
    default: return "Type " + std::to_string(eventType);
    }
}

} // namespace

// Drops 9 characters in front and 3 behind without looking at them, and text shorter than 12 gives
// an empty string; "<![CDATA[abc]]>" (15 characters) gives the 3 characters from offset 9, "abc".
std::string UnwrapDescription(std::string_view text)
{
    const size_t markers = DescriptionOpen.size() + DescriptionClose.size();
    if (text.size() < markers)
        return {};
    return std::string(text.substr(DescriptionOpen.size(), text.size() - markers));
}

// An empty function falls back to the system clock, so m_now can always be called from Log; tests
// pass a fixed clock to get a known timestamp.
EventLogger::EventLogger(Now now) : m_now(now ? std::move(now) : Now(std::chrono::system_clock::now)) {}

EventLogger::~EventLogger() { CloseLogFile(); }

void EventLogger::SetLogFile(std::string path)
{
    // Another path closes the open descriptor so that the next line opens the new file; setting
    // the same path again keeps the descriptor, and an empty path closes it and stops writing.
    if (path != m_logFile)
        CloseLogFile();
    m_logFile = std::move(path);
}

int32_t EventLogger::Log(int32_t number, std::string_view description, int32_t eventType, std::string_view project,
                         std::string_view module, std::string_view procedure, bool display1, bool display2,
                         std::string_view source, int32_t /*reserved*/)
{
    // The description is copied because the caller's view need not outlive the call.
    if (m_mode == ModeCollect)
        m_events.push_back({eventType, std::string(description)});

    if (!m_logFile.empty()) {
        char numberText[16];
        // The number is printed as its 32-bit pattern in eight upper-case hex digits: 7 gives
        // 0x00000007, and a negative number reads as its unsigned pattern, 0x80040835 for example.
        std::snprintf(numberText, sizeof numberText, "0x%08X", static_cast<uint32_t>(number));
        std::string line = LocalTimeText(m_now());
        // Each field goes through OneLogField, so a tab or line break inside a field becomes a
        // space and cannot add a column or a line; the timestamp leads with no tab before it.
        for (const std::string &field :
             {TypeText(eventType), std::string(numberText), std::string(project), std::string(module),
              std::string(procedure), std::string(source), std::string(description)}) {
            line += '\t';
            line += detail::OneLogField(field);
        }
        line += '\n';
        WriteLine(line);
    }

    // The answer is chosen only after the event is kept and the line written, so a report is
    // recorded whatever the window answers; with a flag set but no window the code falls through
    // to the rule below.
    if (m_mode == ModeAsk) {
        if (!display1 && !display2)
            return ActionGoOn;
        if (m_answerWindow)
            return m_answerWindow(Report{number, description, eventType, project, module, procedure, source});
    }
    return eventType == EventError ? ActionLeave : ActionGoOn;
}

void EventLogger::WriteLine(const std::string &line)
{
    // A failed open records why and leaves m_fd at -1, so the next report tries to open the file
    // again.
    if (m_fd < 0) {
        // Only a regular file of its own: never through a link at its name, never into a named pipe
        // (whose open waits for a reader) or a device.
        files::FileDescriptor fd;
        if (const std::error_code error =
                files::OpenPlainFileForWriting(AT_FDCWD, m_logFile, O_WRONLY | O_APPEND | O_CREAT, 0600, fd)) {
            m_logFileError = "Cannot open the log file '" + m_logFile + "': " + error.message();
            return;
        }
        m_fd = fd.Release();
    }
    // One write per line, so that lines of several processes appending to the same file do not
    // interleave.
    std::string_view rest = line;
    while (!rest.empty()) {
        const ssize_t n = ::write(m_fd, rest.data(), rest.size());
        // An interrupted write is retried, and a short write loops on the remainder; a zero count
        // is taken as a failure, so the loop cannot spin.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_logFileError = "Cannot write the log file '" + m_logFile + "': " + std::strerror(errno);
            return;
        }
        rest.remove_prefix(static_cast<size_t>(n));
    }
    m_logFileError.reset();
}

std::string EventLogger::Events()
{
    std::string out = "<events>";
    for (const Event &event : m_events) {
        out += "<event type=\"" + std::to_string(event.type) + "\"><description>";
        // The markers go through the same escaping as the text, so "<![CDATA[" is written as
        // "&lt;![CDATA[" and a "]]>" inside a description stays plain character data.
        detail::AppendEscapedText(out, DescriptionOpen);
        detail::AppendEscapedText(out, event.description);
        detail::AppendEscapedText(out, DescriptionClose);
        out += "</description></event>";
    }
    out += "</events>";
    // Reports that arrive after this call are stored past this index and survive the next
    // ClearEvents.
    m_handedOut = m_events.size();
    return out;
}

void EventLogger::ClearEvents()
{
    // Before any Events call, or on a second call in a row, m_handedOut is 0 and nothing is
    // erased.
    m_events.erase(m_events.begin(), m_events.begin() + static_cast<std::ptrdiff_t>(m_handedOut));
    m_handedOut = 0;
}

void EventLogger::CloseLogFile()
{
    // With no file open, or on a repeated call, this does nothing, because m_fd is reset to -1.
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace logger
