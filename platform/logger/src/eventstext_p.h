// Text building shared by the events element and the log file.
#pragma once

#include <string>
#include <string_view>

namespace logger::detail {

// Appends `text` as XML character data: valid UTF-8 whose characters XML may carry, with "&", "<",
// ">" and carriage returns escaped (a raw carriage return would be folded into a line feed by the
// reader). Anything else becomes U+FFFD, so the result always loads.
void AppendEscapedText(std::string &out, std::string_view text);

// `text` as valid UTF-8 on one line: invalid bytes become U+FFFD, tabs and line breaks a space.
std::string OneLogField(std::string_view text);

} // namespace logger::detail
