/*
 * Parses Windows-style path text into a root (a drive letter or UNC server) and normalized
 * components, and writes it back out. Either slash separates; empty components, "." and ".." are
 * resolved at parse time, and ".." never climbs above the root or a UNC share. Name comparison
 * folds ASCII and Latin-1 letters in UTF-8 to upper case.
 */
#include "files/paths.h"
#include "com/text.h"

#include <cctype>

namespace files {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::vector<std::string> SplitComponents(std::string_view text)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = start;
        while (end < text.size() && !IsSeparator(text[end]))
            ++end;
        if (end > start)
            parts.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Applies "." and ".."; the first `fixed` components (a UNC share) are never removed.
std::vector<std::string> Normalize(std::vector<std::string> parts, size_t fixed)
{
    std::vector<std::string> out;
    for (auto &part : parts) {
        if (part == ".")
            continue;
        if (part == "..") {
            // Extra .. at the root is ignored, so C:\..\a gives C:\a.
            if (out.size() > fixed)
                out.pop_back();
            continue;
        }
        out.push_back(std::move(part));
    }
    return out;
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

} // namespace

// Two leading slashes of either kind start a UNC path, which needs a server and a share; a single
// / is a Linux-style path on drive z; a letter and colon is a drive path with the letter lowered.
// Other text is rejected. Example: \\srv\pub\..\x keeps pub, giving components pub and x.
std::optional<ParsedPath> ParsePath(std::string_view path)
{
    if (path.empty() || path.find('\0') != std::string_view::npos)
        return std::nullopt;
    ParsedPath parsed;
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        auto parts = SplitComponents(path.substr(2));
        if (parts.size() < 2 || parts[0] == "." || parts[0] == ".." || parts[1] == "." || parts[1] == "..")
            return std::nullopt;
        parsed.root = ParsedPath::Root::Unc;
        parsed.server = parts[0];
        parts.erase(parts.begin());
        parsed.components = Normalize(std::move(parts), 1);
        return parsed;
    }
    if (path[0] == '/') {
        parsed.drive = 'z';
        parsed.components = Normalize(SplitComponents(path), 0);
        return parsed;
    }
    if (path.size() >= 2 && IsLetter(path[0]) && path[1] == ':') {
        parsed.drive = com::Lower(path[0]);
        parsed.components = Normalize(SplitComponents(path.substr(2)), 0);
        return parsed;
    }
    return std::nullopt;
}

// A bare drive gets its backslash, as C:\; other paths end without one.
std::string WindowsText(const ParsedPath &path)
{
    std::string text;
    if (path.root == ParsedPath::Root::Unc) {
        text = "\\\\" + path.server;
    } else {
        text.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(path.drive))));
        text.push_back(':');
        if (path.components.empty())
            return text + "\\";
    }
    for (const auto &part : path.components)
        text += "\\" + part;
    return text;
}

bool IsUncPath(std::string_view path) { return path.size() >= 2 && path[0] == '\\' && path[1] == '\\'; }

// The root part of a path: the upper-case drive with colon, or \\server\share; unparsable text
// gives empty text. A UNC path always has a share, as ParsePath requires one.
std::string DrivePath(std::string_view path)
{
    auto parsed = ParsePath(path);
    if (!parsed)
        return {};
    if (parsed->root == ParsedPath::Root::Unc)
        return "\\\\" + parsed->server + "\\" + parsed->components.front();
    return {static_cast<char>(std::toupper(static_cast<unsigned char>(parsed->drive))), ':'};
}

std::string FoldCase(std::string_view name)
{
    std::string folded(name);
    for (size_t i = 0; i < folded.size(); ++i) {
        auto c = static_cast<unsigned char>(folded[i]);
        if (c >= 'a' && c <= 'z') {
            folded[i] = static_cast<char>(c - 0x20);
        } else if (c == 0xC3 && i + 1 < folded.size()) {
            // U+00E0..U+00FE (but U+00F7, the division sign) to U+00C0..U+00DE.
            auto next = static_cast<unsigned char>(folded[i + 1]);
            if (next >= 0xA0 && next <= 0xBE && next != 0xB7)
                folded[i + 1] = static_cast<char>(next - 0x20);
            // The byte after 0xC3 is always skipped, so it is never taken for a letter itself;
            // byte length never changes.
            ++i;
        }
    }
    return folded;
}

// The size check is an early exit, since folding keeps byte length.
bool NamesEqual(std::string_view a, std::string_view b) { return a.size() == b.size() && FoldCase(a) == FoldCase(b); }

// Case-insensitive order with a bytewise tie-break, so names that differ only in case still sort
// in one fixed order.
bool NameLess(std::string_view a, std::string_view b)
{
    auto fa = FoldCase(a);
    auto fb = FoldCase(b);
    if (fa != fb)
        return fa < fb;
    return a < b;
}

} // namespace files
