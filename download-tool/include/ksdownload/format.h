// The texts of the download window: sizes, remaining times and labels too narrow for their text.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ksdownload {

// "1.5 KB": the value in the largest unit that holds it ("Bytes" up to 1024 inclusive, then "KB",
// "MB", "GB", "TB", each 1024 times the last), formatted with `pattern` ("###.###": up to three
// decimals; "###.0": exactly one; "#" a digit shown only when significant, "0" always shown) and
// the user's decimal separator. A separator left without decimals is dropped; nothing becomes "0".
// A negative value has no unit. Nothing (a null) counts as 0.
std::string FormatFileSize(std::optional<double> size, std::string_view pattern);
// A text counts as its number; an empty or non-numeric text as 0.
std::string FormatFileSize(std::string_view size, std::string_view pattern);

// "59 sec", "1 min 0 sec", "1 hr 30 min". The seconds are rounded first (a half to the even
// neighbour), so 119.6 shows "2 min 0 sec", and in hours the minutes are rounded, so 7170 shows
// "2 hr 0 min". A negative time shows "0 sec".
std::string FormatTime(double seconds);

// The text shortened in its middle ("first n ... last n") until `measure` says it fits `width`;
// never below four characters on each side, so a text of fewer than 12 characters is never
// shortened. Characters are counted as UTF-8 code points.
std::string FitText(int width, const std::function<int(const std::string &)> &measure, std::string text);

} // namespace ksdownload
