// Shared by the preferences window's sources.
#pragma once

#include "kit/kithost.h"
#include "logger/procedure.h"

#include <string>
#include <string_view>

namespace preferences {

inline constexpr std::string_view Module = "frmPreferences";
inline constexpr std::string_view LineBreak = "\r\n";

// An event handler's steps: each failure goes to the error entry and its answer is followed.
struct Handler : logger::Procedure {
    Handler(logger::ErrorEntry &errors, std::string_view procedure)
        : Procedure(errors, Module, procedure, logger::Procedure::OnError::FollowAnswer)
    {
    }
};

// A routine's steps: each failure is logged and the next step runs.
struct Routine : logger::Procedure {
    Routine(logger::ErrorEntry &errors, std::string_view procedure) : Procedure(errors, Module, procedure) {}
};

// A picked folder in the Windows form the settings keep: a Linux path goes under its Wine drive,
// without a trailing backslash; any other text is returned as it is.
std::string WindowsForm(const std::string &chosen);
// Whether the path (Windows or Linux) names an existing plain file; a folder does not count.
bool PlainFileExists(const std::string &path);

} // namespace preferences
