// basEventHandler: the library's one error entry and its per-thread error logger.
//
// Every Search, Compare and Filter object of a thread shares one logger. It is made by the first
// report and released when the last live object of the thread ends (each object holds a
// LoggerScope), so the events that one job collected survive the end of another object.
#pragma once

#include "com/error.h"
#include "logger/procedure.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace logger {
class EventLogger;
}

namespace brcLocator {

inline constexpr std::string_view ProjectName = "brcLocator";

// Own error numbers.
inline constexpr int32_t NetworkResourceError = com::ObjectError(2101);
inline constexpr int32_t PathNotFoundWarning = com::ObjectError(2102);
inline constexpr int32_t NotSupportedWarning = com::ObjectError(2103);
inline constexpr int32_t UnknownPropertyTypeError = com::ObjectError(2104);
inline constexpr int32_t CreateObjectError = com::ObjectError(2105);
// A folder of the walk that cannot be listed (no permission, gone meanwhile); the walk goes on.
inline constexpr int32_t FolderUnreadableWarning = com::ObjectError(2106);

// Hands a report to the thread's logger (made on first use, in the collecting mode, without a log
// file) and returns the action: 5 when `goOn` is set, else the logger's answer. Failures of the
// logger itself leave through here.
int32_t HandleError(int32_t number, std::string_view description, int32_t eventType, std::string_view project,
                    std::string_view module, std::string_view procedure, bool display1, bool display2,
                    std::string_view source, int32_t reserved, bool goOn);

// The library's warnings: type 2 with both display flags set, no source; the answer is not used.
void ReportWarning(int32_t number, std::string_view description, std::string_view module,
                   std::string_view procedure);

// The thread's logger, or nullptr while none exists. Never makes one.
logger::EventLogger *CurrentLogger();

// Held by every Search, Compare and Filter object, as its first member so that it ends after
// everything that might still report. The last scope of a thread to end releases the thread's
// logger with the events it still holds. A scope must end on the thread that made it.
class LoggerScope {
public:
    LoggerScope();
    LoggerScope(const LoggerScope &);
    LoggerScope &operator=(const LoggerScope &) = default;
    ~LoggerScope();
};

// The library's error entry for logger::Procedure: HandleError as an error of this library, no
// display flags.
logger::ErrorEntry &LibraryErrorEntry();

// logger::Procedure reporting to the library's error entry. Every procedure goes on regardless but
// Search's constructor, which follows the answer.
//
//     Procedure proc("clsCRC", "CalculateFile");
//     if (!proc.Run([&] { fd = OpenForReading(path); }))
//         return std::nullopt;
class Procedure : public logger::Procedure {
public:
    Procedure(std::string_view module, std::string_view procedure, OnError onError = OnError::GoOn)
        : logger::Procedure(LibraryErrorEntry(), module, procedure, onError)
    {
    }
};

} // namespace brcLocator
