/*
 * Loads a table of key and value strings and looks values up by ASCII key. The file is either
 * UTF-16LE with a byte order mark, or text in the code page named by its LNG_CHARSET line or by
 * the table's fallback. Each line is split at its first run of whitespace into key and value.
 * Entries are held in UTF-16, and a later line overwrites an earlier one with the same key. The
 * table is replaced only when every line is valid, so a failed Load keeps the previous entries.
 * DecimalValue parses a leading decimal number, such as one taken from a value.
 */
#include "installer/stringtable.h"

#include "installer/codepage.h"
#include "installer/mediapath.h"

#include "files/wholefile.h"

#include <climits>
#include <vector>

namespace installer {

namespace {

template <class Char>
bool IsSeparator(Char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// One line as key and value; the line holds no line feed.
template <class Char>
std::pair<std::basic_string<Char>, std::basic_string<Char>> SplitLine(std::basic_string_view<Char> line)
{
    // Example: "TITLE  Setup\r" gives key "TITLE" and value "Setup". A line with no whitespace
    // gives an empty value. Only trailing CR and LF are stripped, not trailing spaces.
    size_t keyEnd = 0;
    while (keyEnd < line.size() && !IsSeparator(line[keyEnd]))
        ++keyEnd;
    size_t valueStart = keyEnd;
    while (valueStart < line.size() && IsSeparator(line[valueStart]))
        ++valueStart;
    size_t valueEnd = line.size();
    while (valueEnd > valueStart && (line[valueEnd - 1] == '\r' || line[valueEnd - 1] == '\n'))
        --valueEnd;
    return {std::basic_string<Char>(line.substr(0, keyEnd)),
            std::basic_string<Char>(line.substr(valueStart, valueEnd - valueStart))};
}

// Lines end with a line feed; the last line may have none. A final line feed starts no line.
template <class Char>
std::vector<std::basic_string_view<Char>> SplitLines(std::basic_string_view<Char> text)
{
    std::vector<std::basic_string_view<Char>> lines;
    // Example: "a\nb\n" gives two lines, "\n\n" gives two empty lines, and an empty text gives
    // none.
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find(Char('\n'), start);
        if (end == std::basic_string_view<Char>::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string LineError(const std::string &path, size_t index, const std::string &what)
{
    // Line numbers in messages count from 1.
    return "\"" + path + "\", line " + std::to_string(index + 1) + ": " + what;
}

// The code page an ANSI file names for itself on its LNG_CHARSET line, the last one counting.
std::string DeclaredCodePage(const std::vector<std::string_view> &lines, const std::string &fallback)
{
    std::string codePage = fallback;
    for (const auto line : lines) {
        auto [key, value] = SplitLine(line);
        if (key != "LNG_CHARSET")
            continue;
        // Unknown charset names are ignored, leaving the previous choice in place.
        if (const auto charset = CharsetFromName(value))
            codePage = CodePageOfCharset(*charset);
    }
    return codePage;
}

} // namespace

Status StringTable::Load(const std::string &path)
{
    // A disk's file, or one in a folder of the user's: a link, a pipe or a device there is refused.
    std::string bytes;
    if (const std::error_code error = files::ReadPlainFile(LocalPath(path), kMaxFileBytes, bytes)) {
        if (error == files::NotPlainFile::TooLarge)
            return Status::Failure("\"" + path + "\" is more than a string table may hold (" +
                                   std::to_string(kMaxFileBytes) + " bytes)");
        return Status::Failure("cannot open \"" + path + "\": " + error.message());
    }

    std::map<std::u16string, std::u16string> entries;
    const auto enter = [&](std::u16string_view line, size_t index) -> Status {
        // NUL characters and unpaired surrogates are refused. Utf16ToUtf8 runs only as a check,
        // and its result is discarded.
        if (line.find(u'\0') != std::u16string_view::npos)
            return Status::Failure(LineError(path, index, "holds a NUL character"));
        if (!Utf16ToUtf8(line))
            return Status::Failure(LineError(path, index, "holds a broken UTF-16 surrogate pair"));
        auto [key, value] = SplitLine(line);
        // A repeated key keeps its last value.
        entries.insert_or_assign(std::move(key), std::move(value));
        return Status::Ok();
    };

    // Only a UTF-16LE byte order mark selects this path, and the mark's two bytes are skipped.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        if (bytes.size() % 2 != 0)
            return Status::Failure("\"" + path + "\" is UTF-16 but ends in the middle of a character");
        // Units as they are; a broken surrogate pair is reported with its line below.
        std::u16string text((bytes.size() - 2) / 2, u'\0');
        for (size_t i = 0; i < text.size(); ++i)
            text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 + 2 * i]) |
                                            (static_cast<unsigned char>(bytes[3 + 2 * i]) << 8));
        const auto lines = SplitLines(std::u16string_view(text));
        for (size_t i = 0; i < lines.size(); ++i)
            if (Status status = enter(lines[i], i); !status)
                return status;
    } else {
        const auto lines = SplitLines(std::string_view(bytes));
        // The whole file is scanned for LNG_CHARSET before any line is decoded, so the declared
        // code page applies to every line, including those above it.
        const std::string codePage = DeclaredCodePage(lines, m_fallbackCodePage);
        for (size_t i = 0; i < lines.size(); ++i) {
            const auto line = DecodeCodePage(lines[i], codePage.c_str());
            if (!line)
                return Status::Failure(LineError(path, i, "is not valid " + codePage + " text"));
            if (Status status = enter(*line, i); !status)
                return status;
        }
    }
    // The new entries take effect only here, after every line has passed.
    m_entries = std::move(entries);
    return Status::Ok();
}

void StringTable::Assign(const std::vector<std::pair<std::string, std::string>> &entries)
{
    std::map<std::u16string, std::u16string> table;
    for (const auto &[key, value] : entries) {
        // A pair whose key or value is not valid UTF-8 is dropped silently, and a later duplicate
        // overwrites an earlier one.
        const std::optional<std::u16string> wideKey = Utf8ToUtf16(key);
        const std::optional<std::u16string> wideValue = Utf8ToUtf16(value);
        if (wideKey && wideValue)
            table.insert_or_assign(*wideKey, *wideValue);
    }
    m_entries = std::move(table);
}

const std::u16string *StringTable::Find(std::string_view key) const
{
    // Keys are ASCII: one unit per byte, as the program writes them.
    std::u16string wide(key.size(), u'\0');
    // Each byte becomes one unit, so only ASCII keys are looked up as written.
    for (size_t i = 0; i < key.size(); ++i)
        wide[i] = static_cast<unsigned char>(key[i]);
    const auto it = m_entries.find(wide);
    return it == m_entries.end() ? nullptr : &it->second;
}

std::string StringTable::Get(std::string_view key) const
{
    const auto *value = Find(key);
    // A missing key, an empty value and a value that cannot become UTF-8 all give an empty string;
    // Contains tells a missing key apart.
    if (value == nullptr)
        return {};
    return Utf16ToUtf8(*value).value_or(std::string());
}

std::u16string StringTable::GetWide(std::string_view key) const
{
    const auto *value = Find(key);
    return value == nullptr ? std::u16string() : *value;
}

bool StringTable::Contains(std::string_view key) const { return Find(key) != nullptr; }

// Works like atoi, but saturates. Leading C whitespace and one sign are skipped, and digits are
// read up to the first non-digit. The magnitude is capped at 2^31, so a minus sign can reach
// INT32_MIN while a positive result is capped at INT32_MAX. Examples: "  42px" gives 42,
// "-99999999999" gives -2147483648, and "abc" gives 0.
int32_t DecimalValue(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                               text[i] == '\v' || text[i] == '\f'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > int64_t{INT32_MAX} + 1)
            value = int64_t{INT32_MAX} + 1;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        value = INT32_MAX;
    return static_cast<int32_t>(value);
}

} // namespace installer
