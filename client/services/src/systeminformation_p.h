// The system-information object over the platform layer.
#pragma once

#include "services/client.h"

#include <memory>

namespace Kestrune::detail {

std::unique_ptr<SysInfo> MakeSystemInformation();

} // namespace Kestrune::detail
