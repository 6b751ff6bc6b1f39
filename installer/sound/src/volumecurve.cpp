/*
 * Maps levels 0..255 to attenuations as 10000·log10(1 + 9/8·log2(level + 1)) − 10000, and inverts
 * that mapping. Level 0 gives -10000, 255 gives 0, and 128 gives -512, which maps back to 128.
 */
#include "volumecurve.h"

#include <algorithm>
#include <cmath>

namespace installer {

int32_t NearestInt(float x) { return static_cast<int32_t>(std::lround(x)); }

int32_t LevelToAttenuation(int32_t level)
{
    const float i = static_cast<float>(std::clamp(level, 0, 255));
    const float bels = std::log10(1.0f + (9.0f / 8.0f) * std::log2(i + 1.0f));
    return NearestInt(10000.0f * bels) - 10000;
}

int32_t AttenuationToLevel(int32_t attenuation)
{
    const float a = static_cast<float>(std::clamp(attenuation, AttenuationSilent, AttenuationFull));
    const float exponent = (8.0f / 9.0f) * (std::pow(10.0f, (a + 10000.0f) / 10000.0f) - 1.0f);
    return NearestInt(std::exp2(exponent) - 1.0f);
}

} // namespace installer
