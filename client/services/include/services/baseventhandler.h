// basEventHandler: the client's one error entry.
#pragma once

#include "logger/procedure.h"

#include <cstdint>
#include <string_view>

namespace Kestrune {

class Client;

// Logs the error through the client's error logger (made by the first error: the client's mode,
// error.log in the data folder, or in the program folder while no settings object exists; the
// desktop's error window answers the errors it shows) and returns the action: 3 leave, 4 retry,
// 5 go on; always 5 when goOn is set. Never throws.
//
// A setting that cannot be written (registry::CannotWriteError, whichever procedure it reaches) is
// the one exception: the first of a run is shown in an error message (UnwritableSettingsMessage,
// then its description, which names the folder), each is logged, and the answer is 5, whatever the
// kind of procedure: the step that wanted to keep a setting goes on with its own result.
int16_t HandleError(Client &client, int32_t number, std::string_view description, int32_t eventType,
                    std::string_view project, std::string_view module, std::string_view procedure, bool flag1,
                    bool flag2, std::string_view source, int32_t reserved, bool goOn);

inline constexpr std::string_view UnwritableSettingsMessage = "The settings cannot be written: they stay as they were.";

// The kinds of procedure, by what they pass and how they treat the answer.
enum class ProcedureKind {
    EventHandler, // flags True, follows the answer (window event handlers, Main)
    Routine,      // flags False, goes on regardless (module routines, a window's own procedures)
    Quiet,        // flags False, follows the answer (tray class, window hook, login-server choice)
};

// The entry as the shared step runner calls it, for one kind of procedure.
class ClientErrorEntry final : public logger::ErrorEntry {
public:
    ClientErrorEntry(Client &client, ProcedureKind kind) : m_client(client), m_kind(kind) {}
    std::string_view Project() const override;
    int32_t HandleError(int32_t number, std::string_view description, std::string_view source, std::string_view module,
                        std::string_view procedure, bool goOn) override;

private:
    Client &m_client;
    ProcedureKind m_kind;
};

// A procedure of the client: its statements run through the shared step runner, each failure
// reported to HandleError as the kind says.
//
//     ClientProcedure proc(client, "basData", "UpdatePatches");
//     proc.Run([&] { ... }, [&] { ... });
class ClientProcedure {
public:
    ClientProcedure(Client &client, std::string_view module, std::string_view procedure,
                    ProcedureKind kind = ProcedureKind::Routine)
        : m_entry(client, kind),
          m_procedure(m_entry, module, procedure,
                      kind == ProcedureKind::Routine ? logger::Procedure::OnError::GoOn
                                                     : logger::Procedure::OnError::FollowAnswer)
    {
    }

    template <typename... Statements>
    bool Run(Statements &&...statements)
    {
        return m_procedure.Run(std::forward<Statements>(statements)...);
    }
    bool Left() const { return m_procedure.Left(); }

private:
    ClientErrorEntry m_entry;
    logger::Procedure m_procedure;
};

} // namespace Kestrune
