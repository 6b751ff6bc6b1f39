// The standard error path of a procedure, shared by the components and the programs: each statement
// given to Run is a callable run in turn; one that throws is handed to the owner's error entry as a
// failure of `module`.`procedure` (number, description and source of a com::Error; any other
// exception as an unspecified failure whose source is "<project>.<module>.<procedure>"). With
// OnError::GoOn the statement is skipped and the next one runs. With OnError::FollowAnswer the
// entry's answer rules: ActionRetry runs the statement again, ActionGoOn goes on, anything else
// leaves the procedure, after which Run runs nothing more.
//
//     logger::Procedure proc(entry, "clsCRC", "CalculateFile");
//     if (!proc.Run([&] { fd = OpenForReading(path); }))
//         return std::nullopt;
#pragma once

#include "com/error.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

namespace logger {

// Where a component or program reports the failures of its procedures.
class ErrorEntry {
public:
    // The component or program, for the source of failures that bring none of their own.
    virtual std::string_view Project() const = 0;
    // Takes one failure of module.procedure and answers the action (ActionLeave, ActionRetry,
    // ActionGoOn). goOn: the procedure goes on regardless; the entry answers ActionGoOn.
    virtual int32_t HandleError(int32_t number, std::string_view description, std::string_view source,
                                std::string_view module, std::string_view procedure, bool goOn) = 0;

protected:
    ~ErrorEntry() = default;
};

class Procedure {
public:
    enum class OnError { GoOn, FollowAnswer };

    // entry must outlive the procedure.
    Procedure(ErrorEntry &entry, std::string_view module, std::string_view procedure,
              OnError onError = OnError::GoOn)
        : m_entry(entry), m_module(module), m_procedure(procedure), m_followAnswer(onError == OnError::FollowAnswer)
    {
    }

    // True when every statement given ran to its end.
    template <typename... Statements>
    bool Run(Statements &&...statements)
    {
        static_assert(sizeof...(Statements) > 0);
        static_assert((std::is_invocable_v<Statements &> && ...));
        bool allDone = true;
        ((allDone = RunOne(StatementRef(statements)) && allDone), ...);
        return allDone;
    }

    bool Left() const { return m_left; }

private:
    // A statement by reference. The statements run behind an out-of-line call, so a value a
    // statement would have set is never taken as set when the statement threw: g++ 12 at -O2 and
    // above dropped the initialisation of such a value (its dead-store pass missed the path
    // through the handlers) when the handlers were inlined into the caller.
    class StatementRef {
    public:
        template <typename Statement>
        explicit StatementRef(Statement &statement)
            : m_object(std::addressof(statement)), m_call([](void *object) { (*static_cast<Statement *>(object))(); })
        {
        }
        void operator()() const { m_call(m_object); }

    private:
        void *m_object;
        void (*m_call)(void *);
    };

    bool RunOne(StatementRef statement);
    int32_t Report(int32_t number, std::string_view description, std::string_view source);
    int32_t ReportOther(std::string_view description);
    bool Retry(int32_t action); // else goes on, or leaves

    ErrorEntry &m_entry;
    std::string m_module;
    std::string m_procedure;
    bool m_followAnswer;
    bool m_left = false;
};

} // namespace logger
