/*
 * Builds the tool's default environment: factories for its settings, server and transfer objects,
 * and the computer name (empty when unknown). It also sets the configured default login server and
 * a wait that handles pending events and then sleeps 10 ms, so a waiting loop does not spin.
 */
#include "ksdownload/environment.h"

#include "kstConfig/settings.h"
#include "kstSOAP/soap.h"
#include "loop/loop.h"
#include "qvxTransfer/http.h"
#include "sysinfo/sysinfo.h"

#include <chrono>
#include <thread>

namespace ksdownload {

ToolEnvironment DefaultEnvironment()
{
    ToolEnvironment environment;
    environment.newSettings = [] { return std::make_unique<kstConfig::Settings>(); };
    environment.newSOAP = [] { return std::make_unique<kstSOAP::SOAP>(); };
    environment.newHTTP = [] { return std::make_unique<qvxTransfer::HTTP>(); };
    environment.computerName = [] { return sysinfo::ComputerName().value_or(""); };
    environment.defaultLoginServer = std::string(kstConfig::DefaultLoginServer);
    environment.waitForEvents = [] {
        loop::ProcessPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    return environment;
}

} // namespace ksdownload
