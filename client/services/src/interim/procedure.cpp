#include "logger/procedure.h"

#include "logger/eventlogger.h"

namespace logger {

int32_t Procedure::Report(int32_t number, std::string_view description, std::string_view source)
{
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
