// One procedure's error path: each statement runs through Run(); a failure goes to the host's
// error entry under the procedure's module and name, and the answer decides: retry the
// statement, go on with the next, or leave (every later Run() then does nothing).
#pragma once

#include "kit/kithost.h"

#include <functional>
#include <string>

namespace kit {

class Procedure {
public:
    Procedure(KitHost &host, std::string module, std::string name, ProcedureKind kind)
        : m_host(host), m_module(std::move(module)), m_name(std::move(name)), m_kind(kind)
    {
    }

    // False once the procedure has left.
    bool Run(const std::function<void()> &statement);
    bool Leaving() const { return m_leaving; }

private:
    KitHost &m_host;
    std::string m_module;
    std::string m_name;
    ProcedureKind m_kind;
    bool m_leaving = false;
};

} // namespace kit
