// The installer's string table: texts, paths, package lists, sizes and switches by key, read from a
// language's "strings.txt".
//
// The file is UTF-16 little-endian when it starts with the byte-order mark FF FE, else text in an
// ANSI code page: the one its own LNG_CHARSET line names, else the table's fallback code page. Each
// line is one entry: the key up to the first blank, tab, CR or LF; then, after any run of those,
// the value to the end of the line without its trailing CRs and LFs (blanks and tabs in and at the
// end of the value stay). There are no comments, quotes or escapes: a blank line is the empty key
// with the empty value, "# note" is the key "#" with the value "note". A later line with the same
// key replaces the earlier value. Keys compare exactly, case-sensitive.
#pragma once

#include "installer/status.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace installer {

class StringTable {
public:
    // Files above this size are refused rather than read: a string table is a few kilobytes.
    static constexpr uintmax_t kMaxFileBytes = 16u << 20;

    // Replaces the whole table with the file's entries. On failure (missing, too large, not valid
    // in its encoding, or no plain file: a link, a named pipe, a device) the table keeps what it had
    // and the status says what is wrong and where.
    Status Load(const std::string &path);

    // Replaces the whole table with these entries, each value UTF-8: a table's texts kept in
    // another form. An entry whose value is not UTF-8 is left out.
    void Assign(const std::vector<std::pair<std::string, std::string>> &entries);

    // The value as UTF-8; "" for a missing key. Keys are ASCII.
    std::string Get(std::string_view key) const;
    std::u16string GetWide(std::string_view key) const;
    bool Contains(std::string_view key) const;
    size_t Size() const { return m_entries.size(); }

    // The code page of ANSI files that do not name their character set; CP1252 by default.
    void SetFallbackCodePage(std::string codePage) { m_fallbackCodePage = std::move(codePage); }

private:
    const std::u16string *Find(std::string_view key) const;

    std::map<std::u16string, std::u16string> m_entries;
    std::string m_fallbackCodePage = "CP1252";
};

// A number read the plain decimal way: leading blanks, an optional sign, the leading digits; text
// without digits gives 0, and a value beyond 32 bits saturates.
int32_t DecimalValue(std::string_view text);

} // namespace installer
