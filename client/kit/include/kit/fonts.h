// The one place that chooses the windows' typeface: the designs name Verdana and Tahoma, which
// Linux does not ship; DejaVu Sans at the same sizes reads much the same.
#pragma once

#include <QFont>

namespace kit {

inline constexpr const char *SkinFontFamily = "DejaVu Sans";

QFont SkinFont(double pointSize, bool bold = false);

// The balloon tips' font: normal weight, 13 pixels from the top of its tallest letters to the
// bottom of its lowest (DejaVu Sans at 11 pixels to the em).
QFont BalloonFont();

// Tahoma, which some designs name for their values, is Verdana's narrower sibling: DejaVu Sans
// at nine tenths of its width (the condensed face where one is installed), so that texts laid out
// for Tahoma fit their labels.
inline constexpr int NarrowStretch = 90;
QFont NarrowSkinFont(double pointSize, bool bold = false);

} // namespace kit
