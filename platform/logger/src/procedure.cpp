/*
 * Implements the failure handling behind Procedure::Run. RunOne calls a statement until it
 * finishes, is skipped or the procedure is left, and turns each caught exception into one report
 * to the entry. Retry maps the entry's answer onto that loop. Once m_left is set, every later
 * RunOne returns false without calling its statement.
 */
#include "logger/procedure.h"

#include "logger/eventlogger.h"

#include <exception>

namespace logger {

bool Procedure::RunOne(StatementRef statement)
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

int32_t Procedure::Report(int32_t number, std::string_view description, std::string_view source)
{
    // goOn is the opposite of FollowAnswer.
    return m_entry.HandleError(number, description, source, m_module, m_procedure, !m_followAnswer);
}

int32_t Procedure::ReportOther(std::string_view description)
{
    return Report(com::UnspecifiedError, description, com::Source(m_entry.Project(), m_module, m_procedure));
}

bool Procedure::Retry(int32_t action)
{
    if (action == ActionRetry)
        return true;
    if (action != ActionGoOn)
        m_left = true;
    return false;
}

} // namespace logger
