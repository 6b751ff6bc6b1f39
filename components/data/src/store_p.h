// The style-sheet header of a data file.
#pragma once

#include <string>
#include <string_view>

namespace kstData {

// "<?xml-stylesheet type="text/xsl" href="": what a header begins with.
inline constexpr std::string_view HeaderOpening = "<?xml-stylesheet type=\"text/xsl\" href=\"";
// A double quote and "?>": where a header ends.
inline constexpr std::string_view HeaderEndMark = "\"?>";

// Empty for an empty reference.
std::string BuildHeader(std::string_view xsltFile);

// The leading processing instruction of text when it ends with the end mark, else empty. Only a
// leading instruction counts, so an end mark further on (in a comment, say) never cuts the body.
std::string_view ExtractHeader(std::string_view text);

// The reference a header names; empty when it is no style-sheet header.
std::string HeaderReference(std::string_view header);

} // namespace kstData
