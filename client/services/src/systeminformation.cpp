/*
 * Provides the SysInfo object that MakeSystemInformation returns, answering each query through the
 * platform sysinfo layer.
 */
#include "systeminformation_p.h"

#include "sysinfo/sysinfo.h"

namespace Kestrune::detail {

namespace {

class SystemInformation final : public SysInfo {
public:
    // A computer name the platform cannot give comes back as an empty string.
    std::string ComputerName() override { return sysinfo::ComputerName().value_or(""); }
    std::string SystemFolder() override { return sysinfo::SystemFolder(); }
};

} // namespace

std::unique_ptr<SysInfo> MakeSystemInformation() { return std::make_unique<SystemInformation>(); }

} // namespace Kestrune::detail
