/*
 * Serves the window kit as its host. The display factor and skin come from the program's settings
 * when a program is set and they can be read, else from the values given at construction. Window
 * errors pass to the program's error entry; main sets the program around its run and clears it
 * before the program is destroyed.
 */
#include "toolkithost.h"

#include "ksdownload/downloadhost.h"

#include "com/error.h"
#include "kstConfig/settings.h"

namespace ksdownload {

ToolKitHost::ToolKitHost(double factor, std::string skinID) : m_factor(factor), m_skinID(std::move(skinID)) {}

// The kit reads these outside its error path, so a setting that cannot be read falls back to the
// value read at start-up.
double ToolKitHost::InterfaceDPIFactor()
{
    try {
        // Settings stay null until Main has made them; until then, and with no program set, the
        // start-up value answers.
        if (m_program != nullptr && m_program->Settings() != nullptr)
            return m_program->Settings()->InterfaceDPIFactor();
    } catch (...) {
    }
    return m_factor;
}

std::string ToolKitHost::InterfaceSkinID()
{
    try {
        if (m_program != nullptr && m_program->Settings() != nullptr)
            return m_program->Settings()->InterfaceSkinID();
    } catch (...) {
    }
    return m_skinID;
}

std::string_view ToolKitHost::ProjectTitle() const { return ksdownload::ProjectTitle; }

kit::ErrorAction ToolKitHost::HandleError(const com::Error &error, std::string_view module,
                                          std::string_view procedure, kit::ProcedureKind kind)
{
    if (m_program == nullptr)
        return kit::ErrorAction::GoOn;
    // Event handlers report for display without going on regardless; other procedures report
    // quietly and go on.
    const ReportFlags flags = kind == kit::ProcedureKind::EventHandler ? HandlerFlags : RoutineFlags;
    const int32_t action =
        m_program->HandleError(error.Number(), error.Description(), module, procedure, flags, error.Source());
    // The program's action numbers are matched against the kit's enum values; any other answer
    // makes the kit leave.
    switch (action) {
    case static_cast<int32_t>(kit::ErrorAction::Retry): return kit::ErrorAction::Retry;
    case static_cast<int32_t>(kit::ErrorAction::GoOn): return kit::ErrorAction::GoOn;
    default: return kit::ErrorAction::Leave;
    }
}

} // namespace ksdownload
