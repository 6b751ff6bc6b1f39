#include "displayscale_p.h"

namespace kstConfig::detail {

namespace {
// From half the normal size to five times it: what displays and desktops actually use.
constexpr uint32_t kLowestDpi = 48;
constexpr uint32_t kHighestDpi = 480;
} // namespace

double ScaleFactor(std::optional<uint32_t> dpi)
{
    uint32_t value = dpi.value_or(kNormalDpi);
    if (value < kLowestDpi || value > kHighestDpi) value = kNormalDpi;
    return static_cast<double>(kNormalDpi) / value;
}

} // namespace kstConfig::detail
