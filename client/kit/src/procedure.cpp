#include "kit/procedure.h"

#include <com/error.h>

namespace kit {

bool Procedure::Run(const std::function<void()> &statement)
{
    while (!m_leaving) {
        try {
            statement();
            return true;
        } catch (...) {
            const com::Error error = com::CurrentError();
            const ErrorAction answer = m_host.HandleError(error, m_module, m_name, m_kind);
            // A routine goes on whatever the entry says, so that layouts and outlines never stop.
            const ErrorAction action = m_kind == ProcedureKind::Routine ? ErrorAction::GoOn : answer;
            if (action == ErrorAction::Retry)
                continue;
            if (action == ErrorAction::GoOn)
                return true;
            m_leaving = true;
        }
    }
    return false;
}

} // namespace kit
