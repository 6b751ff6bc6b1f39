// basEventHandler: the library's one error entry and its per-thread error logger.
//
// Every Search, Compare and Filter object of a thread shares one logger. It is made by the first
// report and released when the last live object of the thread ends (each object holds a
// LoggerScope), so the events that one job collected survive the end of another object.
#pragma once

#include "com/error.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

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

// The standard error path of a procedure: each statement given to Run is a callable run in turn;
// one that throws is reported as an error of `module`.`procedure` (number, description and source
// of a com::Error; any other exception as an unspecified failure with this procedure as its
// source). With OnError::GoOn (every procedure but Search's constructor) the statement is skipped
// and the next one runs. With OnError::FollowAnswer the logger's answer rules: 4 runs the statement
// again, 5 goes on, anything else leaves the procedure, after which Run runs nothing more.
//
//     Procedure proc("clsCRC", "CalculateFile");
//     if (!proc.Run([&] { fd = OpenForReading(path); }))
//         return std::nullopt;
class Procedure {
public:
    enum class OnError { GoOn, FollowAnswer };

    Procedure(std::string_view module, std::string_view procedure, OnError onError = OnError::GoOn)
        : m_module(module), m_procedure(procedure), m_followAnswer(onError == OnError::FollowAnswer)
    {
    }

    // True when every statement given ran to its end.
    template <typename... Statements>
    bool Run(Statements &&...statements)
    {
        static_assert(sizeof...(Statements) > 0);
        static_assert((std::is_invocable_v<Statements &> && ...));
        bool allDone = true;
        ((allDone = RunOne(statements) && allDone), ...);
        return allDone;
    }

    bool Left() const { return m_left; }

private:
    template <typename Statement>
    bool RunOne(Statement &statement)
    {
        while (!m_left) {
            int32_t action = 0;
            try {
                statement();
                return true;
            } catch (const com::Error &e) {
                action = Report(e.Number(), e.Description(), e.Source());
            } catch (const std::exception &e) {
                action = ReportOther(e.what());
            } catch (...) {
                action = ReportOther("Unknown error");
            }
            if (!Retry(action))
                return false;
        }
        return false;
    }

    int32_t Report(int32_t number, std::string_view description, std::string_view source);
    int32_t ReportOther(std::string_view description);
    bool Retry(int32_t action); // else goes on, or leaves

    std::string m_module;
    std::string m_procedure;
    bool m_followAnswer;
    bool m_left = false;
};

} // namespace brcLocator
