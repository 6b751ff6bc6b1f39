// The kit host's error entry in the shape of the shared step runner.
#pragma once

#include "kit/kithost.h"

#include "logger/procedure.h"

namespace Kestrune {

// Adapts the kit host's error handling to the logger's error entry. Each report becomes a
// com::Error passed to the host with its module and procedure: a routine when goOn is set, an
// event handler otherwise. With goOn the host's chosen action is dropped and GoOn is returned.
class KitErrorEntry final : public logger::ErrorEntry {
public:
    explicit KitErrorEntry(kit::KitHost &host) : m_host(host) {}
    std::string_view Project() const override { return "Kestrune Client"; }
    int32_t HandleError(int32_t number, std::string_view description, std::string_view source,
                        std::string_view module, std::string_view procedure, bool goOn) override
    {
        const auto action =
            m_host.HandleError(com::Error(number, std::string(source), std::string(description)), module, procedure,
                               goOn ? kit::ProcedureKind::Routine : kit::ProcedureKind::EventHandler);
        return goOn ? int32_t(kit::ErrorAction::GoOn) : int32_t(action);
    }

private:
    kit::KitHost &m_host;
};

} // namespace Kestrune
