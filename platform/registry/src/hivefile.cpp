/*
 * Turns a hive file's text into HiveData and back. Parse drops a byte order mark, then refuses
 * text that CheckWhole finds cut short or CheckText finds not to be text, and then reads key lines
 * and value lines into HiveKeys. Serialise writes the header, with its announcement and, when
 * every key path is UTF-8, the text mark. It then writes each key with its quoted values and the
 * end mark that CheckWhole looks for. HiveKey and HiveData keep entries in insertion order in a
 * vector, with a case-folded index of positions that is rebuilt after every removal.
 */
#include "hivefile_p.h"

#include "com/text.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace registry::detail {

namespace {

// The first line begins with this header followed by the hive name; a whole first line also
// carries the announcement.
constexpr std::string_view kHeader = "; Kestrune registry hive ";
constexpr std::string_view kAnnouncement = ", closed by \"; end of hive\"";
// Said before the announcement, so that readers which know only the end mark still find it.
constexpr std::string_view kTextMark = ", text in UTF-8";
constexpr std::string_view kEndMark = "; end of hive";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A trailing '\r' is dropped so files with CRLF line ends still match the header checks.
std::string_view FirstLine(std::string_view text)
{
    std::string_view line = text.substr(0, text.find('\n'));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// The last line that holds more than blanks.
std::string_view LastLine(std::string_view text)
{
    // Trailing blanks and line breaks are skipped first, so the end mark followed by empty lines
    // still counts as the last line.
    size_t end = text.find_last_not_of(" \t\r\n");
    if (end == std::string_view::npos) return {};
    text = text.substr(0, end + 1);
    const size_t start = text.rfind('\n');
    return start == std::string_view::npos ? text : text.substr(start + 1);
}

// Why a file cut short is refused, or nothing when it is whole.
std::optional<std::string> CheckWhole(std::string_view text)
{
    // Files are checked in two forms. An announced file must end with the end mark. A file without
    // the announcement is taken as the earlier form, which has no end mark.
    if (text.empty()) return "the file is empty";
    const std::string_view first = FirstLine(text);
    const bool announced = first.starts_with(kHeader) && first.ends_with(kAnnouncement);
    if (announced) {
        if (LastLine(text) != kEndMark)
            return "it does not end with \"" + std::string(kEndMark) + "\": the file was cut short";
        return std::nullopt;
    }
    // A file of the first form starts with its whole header line. Anything shorter is the start
    // of one of ours, cut inside its header.
    if (text.find('\n') == std::string_view::npos && (first.starts_with(kHeader) || kHeader.starts_with(first)))
        return "it ends inside its header: the file was cut short";
    // Text with a full first line that lacks the announcement is the earlier form and is not
    // judged cut short.
    return std::nullopt;
}

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// The length of the UTF-8 character at `pos`; 0 when the bytes there are not one (a stray or
// missing continuation byte, an overlong form, a surrogate, beyond U+10FFFF).
size_t Utf8Length(std::string_view text, size_t pos)
{
    // Lead 0xc0, 0xc1 and 0xf5 and above are refused. For example, C3 A9 gives length 2, and ED A0
    // 80 gives 0 because 0xed caps its second byte at 0x9f.
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) return 1;
    size_t length = 0;
    unsigned char low = 0x80, high = 0xbf; // range of the second byte
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0) low = 0xa0;
        if (lead == 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0) low = 0x90;
        if (lead == 0xf4) high = 0x8f;
    } else {
        return 0;
    }
    // The length is checked against the text before any continuation byte is read, so a sequence
    // cut off at the end gives 0.
    if (pos + length > text.size() || byte(pos + 1) < low || byte(pos + 1) > high) return 0;
    for (size_t i = 2; i < length; ++i)
        if (byte(pos + i) < 0x80 || byte(pos + i) > 0xbf) return 0;
    return length;
}

bool IsUtf8(std::string_view text)
{
    for (size_t pos = 0; pos < text.size();) {
        const size_t length = Utf8Length(text, pos);
        if (length == 0) return false;
        pos += length;
    }
    return true;
}

// Five bytes hold "0x", two hexadecimal digits and the terminating NUL.
std::string HexByte(unsigned char c)
{
    char hex[5];
    std::snprintf(hex, sizeof hex, "0x%02x", c);
    return hex;
}

// Why the bytes of a file are not text our writer could have made, or nothing. No writer ever
// put a control byte on a line, so one there is damage (a tab is text an editor may add); bytes
// outside UTF-8 are damage only in a file that says it holds none, as earlier ones may.
std::optional<std::string> CheckText(std::string_view text, bool utf8)
{
    size_t line = 1;
    for (size_t pos = 0; pos < text.size();) {
        const auto c = static_cast<unsigned char>(text[pos]);
        // A '\r' counts as a line break only before '\n' or at the very end; elsewhere it is a
        // control byte and damage.
        const bool lineBreak = c == '\n' || (c == '\r' && (pos + 1 == text.size() || text[pos + 1] == '\n'));
        if (IsControl(c) && c != '\t' && !lineBreak)
            return "line " + std::to_string(line) + ": the control byte " + HexByte(c) +
                   " is not text: the file is damaged";
        // Without the text mark, each byte above 0x7f passes on its own, so only control bytes can
        // fail such a file.
        const size_t length = utf8 && c >= 0x80 ? Utf8Length(text, pos) : 1;
        if (length == 0)
            return "line " + std::to_string(line) + ": the byte " + HexByte(c) + " is not UTF-8 text: the file is damaged";
        line += c == '\n';
        pos += length;
    }
    return std::nullopt;
}

// Writes a byte as \x and two digits, for example 0x07 as \x07, which ReadQuoted reads back as
// 0*16+7.
void AppendHex(std::string &out, unsigned char c) { out += "\\x" + HexByte(c).substr(2); }

// Bytes that are not UTF-8 go out as escapes too, so the file stays text whatever a value holds.
void AppendQuoted(std::string &out, std::string_view text)
{
    out += '"';
    for (size_t pos = 0; pos < text.size(); ++pos) {
        const auto c = static_cast<unsigned char>(text[pos]);
        if (c >= 0x80) {
            // A valid UTF-8 sequence is copied whole; pos moves by length-1 because the loop adds
            // the last 1.
            if (const size_t length = Utf8Length(text, pos)) {
                out += text.substr(pos, length);
                pos += length - 1;
            } else {
                AppendHex(out, c);
            }
            continue;
        }
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (IsControl(c)) {
                AppendHex(out, c);
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

// Reads a quoted text at `pos`, leaving `pos` after the closing quote.
std::optional<std::string> ReadQuoted(std::string_view line, size_t &pos, std::string &error)
{
    if (pos >= line.size() || line[pos] != '"') {
        error = "expected a quoted text";
        return std::nullopt;
    }
    std::string text;
    for (++pos; pos < line.size(); ++pos) {
        char c = line[pos];
        if (c == '"') {
            ++pos;
            return text;
        }
        if (c != '\\') {
            text += c;
            continue;
        }
        // A backslash at the very end of the line leaves the loop and is reported as a missing
        // closing quote.
        if (++pos >= line.size()) break;
        switch (line[pos]) {
        case '\\': text += '\\'; break;
        case '"': text += '"'; break;
        case 'n': text += '\n'; break;
        case 'r': text += '\r'; break;
        case 't': text += '\t'; break;
        case 'x': {
            int hi = pos + 1 < line.size() ? com::HexDigit(line[pos + 1]) : -1;
            int lo = pos + 2 < line.size() ? com::HexDigit(line[pos + 2]) : -1;
            if (hi < 0 || lo < 0) {
                error = "\\x must be followed by two hexadecimal digits";
                return std::nullopt;
            }
            // The two digits build the byte, for example \x7f gives 7*16+15 = 127.
            text += static_cast<char>(hi * 16 + lo);
            pos += 2;
            break;
        }
        default:
            error = std::string("unknown escape \\") + line[pos];
            return std::nullopt;
        }
    }
    error = "the quoted text has no closing quote";
    return std::nullopt;
}

// A value line is a quoted name, '=', and then either a quoted text or dword: with decimal digits,
// with nothing after either one.
std::optional<HiveValue> ParseValueLine(std::string_view line, std::string &error)
{
    size_t pos = 0;
    auto name = ReadQuoted(line, pos, error);
    if (!name) return std::nullopt;
    if (pos >= line.size() || line[pos] != '=') {
        error = "expected \"=\" after the value name";
        return std::nullopt;
    }
    ++pos;
    std::string_view rest = line.substr(pos);
    if (!rest.empty() && rest.front() == '"') {
        size_t textPos = pos;
        auto text = ReadQuoted(line, textPos, error);
        if (!text) return std::nullopt;
        if (textPos != line.size()) {
            error = "unexpected text after the closing quote";
            return std::nullopt;
        }
        return HiveValue{std::move(*name), std::move(*text)};
    }
    constexpr std::string_view dwordTag = "dword:";
    if (rest.substr(0, dwordTag.size()) == dwordTag) {
        std::string_view digits = rest.substr(dwordTag.size());
        uint32_t number = 0;
        // from_chars into uint32_t refuses a sign and reports out_of_range above 4294967295. The
        // end check refuses trailing characters, as in "12a".
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) {
            error = "a DWORD must be a decimal number from 0 to 4294967295";
            return std::nullopt;
        }
        return HiveValue{std::move(*name), number};
    }
    error = "a value must be a quoted text or dword:<number>";
    return std::nullopt;
}

} // namespace

std::string Folded(std::string_view text)
{
    std::string folded(text);
    for (char &c : folded) c = com::Lower(c);
    return folded;
}

const HiveValue *HiveKey::Find(std::string_view name) const
{
    auto it = m_index.find(Folded(name));
    return it == m_index.end() ? nullptr : &m_values[it->second];
}

void HiveKey::Set(std::string_view name, const Value &value)
{
    // The position is recorded before the push, so it equals the new element's index. A name that
    // differs only in case keeps the first spelling and replaces only the value.
    auto [it, added] = m_index.emplace(Folded(name), m_values.size());
    if (added)
        m_values.push_back({std::string(name), value});
    else
        m_values[it->second].value = value;
}

bool HiveKey::Remove(std::string_view name)
{
    const auto it = m_index.find(Folded(name));
    if (it == m_index.end()) return false;
    // Erasing shifts every later value down by one, so the whole index is rebuilt from the vector.
    m_values.erase(m_values.begin() + static_cast<std::ptrdiff_t>(it->second));
    m_index.clear();
    for (size_t i = 0; i < m_values.size(); ++i) m_index.emplace(Folded(m_values[i].name), i);
    return true;
}

HiveKey *HiveData::FindToChange(std::string_view path)
{
    auto it = m_index.find(Folded(path));
    return it == m_index.end() ? nullptr : &m_keys[it->second];
}

void HiveData::RemoveIfEmpty(std::string_view path)
{
    const std::string folded = Folded(path);
    const auto it = m_index.find(folded);
    // A key that still has values stays. A key that has any subkey also stays, and its parents are
    // never removed here.
    if (it == m_index.end() || !m_keys[it->second].Values().empty()) return;
    for (const HiveKey &key : m_keys) {
        // The separator is appended so that "a\bc" is not taken as a child of "a\b".
        if (Folded(key.Path()).starts_with(folded + "\\")) return;
    }
    m_keys.erase(m_keys.begin() + static_cast<std::ptrdiff_t>(it->second));
    m_index.clear();
    for (size_t i = 0; i < m_keys.size(); ++i) m_index.emplace(Folded(m_keys[i].Path()), i);
}

const HiveKey *HiveData::Find(std::string_view path) const
{
    auto it = m_index.find(Folded(path));
    return it == m_index.end() ? nullptr : &m_keys[it->second];
}

HiveKey &HiveData::Ensure(std::string_view path)
{
    if (auto it = m_index.find(Folded(path)); it != m_index.end()) return m_keys[it->second];
    if (!path.empty()) {
        size_t slash = path.rfind('\\');
        // Parents are made first by recursion, so "A\B\C" adds "A", "A\B" and "A\B\C" in that
        // order, and a parent always precedes its children.
        if (slash != std::string_view::npos) Ensure(path.substr(0, slash));
    }
    m_index.emplace(Folded(path), m_keys.size());
    m_keys.emplace_back(std::string(path));
    return m_keys.back();
}

// Leading and trailing backslashes are trimmed, so "\A\B\" becomes "A\B". An empty part such as
// "A\\B" or any control character is refused, with the reason written only when reason is given.
std::optional<std::string> NormaliseKeyPath(std::string_view path, std::string *reason)
{
    while (!path.empty() && path.front() == '\\') path.remove_prefix(1);
    while (!path.empty() && path.back() == '\\') path.remove_suffix(1);
    auto fail = [&](const char *why) -> std::optional<std::string> {
        if (reason) *reason = why;
        return std::nullopt;
    };
    if (path.find("\\\\") != std::string_view::npos) return fail("a key path may not have an empty part");
    for (unsigned char c : path)
        if (IsControl(c)) return fail("a key path may not hold control characters");
    return std::string(path);
}

ParseResult Parse(std::string_view text)
{
    // A byte order mark an editor may add is dropped before the header checks, which expect the
    // header at the very start.
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    if (auto damage = CheckWhole(text)) return {std::nullopt, std::move(*damage)};
    // UTF-8 is enforced only when the first line ends with the text mark directly before the
    // announcement.
    if (auto damage = CheckText(text, FirstLine(text).ends_with(std::string(kTextMark) + std::string(kAnnouncement))))
        return {std::nullopt, std::move(*damage)};
    HiveData data;
    HiveKey *current = nullptr;
    size_t lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1); // edited on another system

        // Blank lines and lines starting with ';' or '#' are skipped. This includes the header and
        // the end mark themselves.
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos || line[first] == ';' || line[first] == '#') continue;
        line = line.substr(first);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);

        std::string error;
        if (line.front() == '[') {
            if (line.back() != ']') {
                error = "a key line must end with \"]\"";
            } else if (auto path = NormaliseKeyPath(line.substr(1, line.size() - 2), &error)) {
                current = &data.Ensure(*path);
                continue;
            }
        } else if (auto value = ParseValueLine(line, error)) {
            // Values that come before any key line go to the root key with the empty path.
            if (!current) current = &data.Ensure("");
            current->Set(value->name, value->value);
            continue;
        }
        // The first bad line ends the parse with its line number and reason, and no data is
        // returned.
        return {std::nullopt, "line " + std::to_string(lineNumber) + ": " + error};
    }
    return {std::move(data), {}};
}

std::string Serialise(const HiveData &data, Hive hive)
{
    std::string out(kHeader);
    out += HiveName(hive);
    // Names and texts are escaped; only a key path read from an earlier file can hold other bytes,
    // and the file must not then claim to be UTF-8.
    if (std::all_of(data.Keys().begin(), data.Keys().end(), [](const HiveKey &key) { return IsUtf8(key.Path()); }))
        out += kTextMark;
    out += kAnnouncement;
    out += '\n';
    for (const auto &key : data.Keys()) {
        out += "\n[";
        out += key.Path();
        out += "]\n";
        for (const auto &v : key.Values()) {
            AppendQuoted(out, v.name);
            out += '=';
            if (const auto *text = std::get_if<std::string>(&v.value))
                AppendQuoted(out, *text);
            else
                out += "dword:" + std::to_string(std::get<uint32_t>(v.value));
            out += '\n';
        }
    }
    // A blank line and then the end mark on its own line close the file, and LastLine finds the
    // mark there.
    out += '\n';
    out += kEndMark;
    out += '\n';
    return out;
}

} // namespace registry::detail
