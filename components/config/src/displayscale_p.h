// The display scaling factor.
#pragma once

#include <cstdint>
#include <optional>

namespace kstConfig::detail {

inline constexpr uint32_t kNormalDpi = 96;

// 96 divided by the display's dots per inch. A value that no display has (missing, 0, text,
// absurd) counts as 96: a bad setting must not keep the program from starting.
double ScaleFactor(std::optional<uint32_t> dpi);

} // namespace kstConfig::detail
