// basGeneral: the name encoding of name keys and small shared routines.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace xml {
class Document;
}

namespace brcLocator {

// A name key: every "\" becomes "|", then every "'" becomes "&apos;", so that the key can sit in
// an apostrophe-quoted literal of a query. Nothing else changes, letter case included.
std::string EncodeAttribute(std::string_view name);
// The reverse, in the reverse order. A name that held "&apos;" or "|" before encoding does not
// come back unchanged.
std::string DecodeAttribute(std::string_view encoded);

// The value, or `fallback` when it is absent. Empty texts, zeros and false stay as they are.
template <typename T, typename U = T>
T FixNulls(const std::optional<T> &value, U &&fallback)
{
    return value ? *value : T(std::forward<U>(fallback));
}

// Lower case for ASCII and the Latin-1 letters of UTF-8, the letters names on Windows drives
// fold; other characters stay as they are. The reverse of files::FoldCase, which gives drive
// letters, server names and extensions their upper case.
std::string LowerCase(std::string_view text);
// The same into `into`, whose room is used again.
void LowerCase(std::string_view text, std::string &into);

// The part after the last ".", upper-cased; "" without a dot or with the dot last.
std::string GetFileExtension(std::string_view fileName);
// The same without the error entry, for the walk's every file: it cannot fail but for memory.
std::string ExtensionOf(std::string_view fileName);

// The computer's name (the host name without its domain); "My Computer" when it cannot be read.
std::string GetLocalName();

// Appends the events collected since the last call as an `events` element, the last child of
// `result`'s document element, and closes the collection. False, with `result` untouched and no
// logger made, when nothing was reported since the logger last ended; false too when the events
// could not be appended.
bool AddEventsXML(xml::Document &result);

} // namespace brcLocator
