/*
 * Builds the host, and turns an error reported through an entry into a call to the host's
 * HandleError. The procedure kind comes from goOn and the entry's quiet flag.
 */
#include "kit/kithost.h"

#include "com/error.h"
#include "logger/eventlogger.h"

namespace kit {

KitHost::KitHost() = default;

KitHost::~KitHost() = default;

int32_t KitHost::Entry::HandleError(int32_t number, std::string_view description, std::string_view source,
                                    std::string_view module, std::string_view procedure, bool goOn)
{
    const com::Error error(number, std::string(source), std::string(description));
    // goOn takes precedence over the quiet flag, so goOn with quiet set still reports the kind
    // Routine.
    const ErrorAction answer = m_host.HandleError(error, module, procedure,
                                                  goOn      ? ProcedureKind::Routine
                                                  : m_quiet ? ProcedureKind::Quiet
                                                            : ProcedureKind::EventHandler);
    // A routine goes on whatever the entry says, so that layouts and outlines never stop.
    if (goOn)
        return logger::ActionGoOn;
    return static_cast<int32_t>(answer);
}

} // namespace kit
