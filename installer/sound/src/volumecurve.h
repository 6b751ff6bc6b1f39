// The engine's volume curve: a level 0..255 to an attenuation in hundredths of a decibel, and back.
#pragma once

#include <cstdint>

namespace installer {

constexpr int32_t AttenuationSilent = -10000;  // hundredths of a decibel
constexpr int32_t AttenuationFull = 0;

// Nearest whole number, halves away from zero.
int32_t NearestInt(float x);
// V(i) for a level 0..255 (clamped): -10000 at 0, 0 at 255.
int32_t LevelToAttenuation(int32_t level);
// The level whose attenuation is `attenuation`, for the getters.
int32_t AttenuationToLevel(int32_t attenuation);

} // namespace installer
