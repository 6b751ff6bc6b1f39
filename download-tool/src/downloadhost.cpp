/*
 * Runs one statement under the host's error handling. A thrown error goes to the host, which
 * answers retry, go on or stop. Step answers true only when the statement finished or the host
 * chose to go on.
 */
#include "ksdownload/downloadhost.h"

#include "com/error.h"
#include "logger/eventlogger.h"

namespace ksdownload {

bool Step(DownloadHost &host, std::string_view module, std::string_view procedure, ReportFlags flags,
          const std::function<void()> &statement)
{
    for (;;) {
        try {
            statement();
            return true;
        } catch (...) {
            const com::Error e = com::CurrentError();
            const int32_t action = host.HandleError(e.Number(), e.Description(), module, procedure, flags, e.Source());
            // A retry runs the whole statement again, with no limit on how many times.
            if (action == logger::ActionRetry)
                continue;
            return action == logger::ActionGoOn;
        }
    }
}

} // namespace ksdownload
