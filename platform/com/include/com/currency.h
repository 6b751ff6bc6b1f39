// The object model's Currency: a 64-bit fixed-point number with four decimals, for byte counts,
// rates, times and scores that cross between components.
#pragma once

#include <cmath>
#include <compare>
#include <cstdint>
#include <limits>

namespace com {

class Currency {
public:
    static constexpr int64_t kScale = 10000;

    constexpr Currency() = default;

    static constexpr Currency FromRaw(int64_t raw) { return Currency(raw); }
    static constexpr Currency FromInteger(int64_t value) { return Currency(value * kScale); }
    // The nearest value with four decimals (a half goes to the even one); out-of-range values
    // saturate and NaN gives 0.
    static Currency FromDouble(double value)
    {
        const double scaled = std::nearbyint(value * kScale);
        if (std::isnan(scaled))
            return Currency();
        if (!FitsRaw(scaled))
            return Currency(scaled > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min());
        return Currency(static_cast<int64_t>(scaled));
    }

    // True when a whole number of ten-thousandths is within the raw range: [-2^63, 2^63), both ends
    // exact as doubles.
    static constexpr bool FitsRaw(double scaled) { return scaled >= -0x1p63 && scaled < 0x1p63; }

    // In ten-thousandths.
    constexpr int64_t Raw() const { return m_raw; }
    // The whole part, cut towards zero.
    constexpr int64_t Whole() const { return m_raw / kScale; }
    constexpr double ToDouble() const { return static_cast<double>(m_raw) / kScale; }

    constexpr auto operator<=>(const Currency &) const = default;

private:
    constexpr explicit Currency(int64_t raw) : m_raw(raw) {}
    int64_t m_raw = 0;
};

} // namespace com
