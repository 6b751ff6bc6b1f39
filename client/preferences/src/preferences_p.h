// Shared by the preferences window's sources.
#pragma once

#include <services/baseventhandler.h>

#include <string_view>

namespace preferences {

inline constexpr std::string_view Module = "frmPreferences";
inline constexpr std::string_view LineBreak = "\r\n";

// An event handler's steps: each failure goes to the error entry and its answer is followed.
struct Handler : Kestrune::ClientProcedure {
    Handler(Kestrune::Client &client, std::string_view procedure)
        : ClientProcedure(client, Module, procedure, Kestrune::ProcedureKind::EventHandler)
    {
    }
};

// A routine's steps: each failure is logged and the next step runs.
struct Routine : Kestrune::ClientProcedure {
    Routine(Kestrune::Client &client, std::string_view procedure) : ClientProcedure(client, Module, procedure) {}
};

} // namespace preferences
