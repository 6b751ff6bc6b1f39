// The one place that chooses the windows' typeface: the designs name Verdana, which Linux does
// not ship; DejaVu Sans at the same point sizes reads much the same.
#pragma once

#include <QFont>

namespace kit {

inline constexpr const char *SkinFontFamily = "DejaVu Sans";

QFont SkinFont(double pointSize, bool bold = false);

} // namespace kit
