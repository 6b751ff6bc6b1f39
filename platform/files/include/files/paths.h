// Windows paths as text: parsing, the case rules of the Windows file system, and the plain tests
// that need no disk (UNC form, drive path).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace files {

// A path split into its root and its components, with "." removed and ".." applied. ".." never
// climbs above the root (C:\..\x is C:\x), as the Windows path rules have it.
struct ParsedPath {
    enum class Root { Drive, Unc };
    Root root = Root::Drive;
    char drive = 0;             // lower-case letter for Root::Drive
    std::string server;         // for Root::Unc
    std::vector<std::string> components; // for Root::Unc the first one is the share
};

// Accepts C:\a\b, c:/a/b, C: (the drive's root), C:a (taken from the root), \\server\share\a and a
// Linux absolute path /a/b, which is Z:\a\b. Both separators are accepted everywhere. Gives nothing
// for relative paths, rooted paths without a drive (\a), \\server without a share, and text with a
// NUL character.
std::optional<ParsedPath> ParsePath(std::string_view path);

// The Windows text of a parsed path: C:\ for a root, C:\Games\Foo, \\server\share\dir; the drive
// letter upper-case, components as they are, no trailing backslash but on a drive root.
std::string WindowsText(const ParsedPath &path);

// PathIsUNC: the text begins with two backslashes.
bool IsUncPath(std::string_view path);

// What the file system names as a path's drive: "C:" for a drive path, "\\server\share" for a UNC
// path, "Z:" for a Linux path; "" when the path does not parse.
std::string DrivePath(std::string_view path);

// Names folded for comparison the way the Windows file system compares them: upper case, for ASCII
// and the Latin-1 letters of UTF-8 (other characters compare exactly).
std::string FoldCase(std::string_view name);
bool NamesEqual(std::string_view a, std::string_view b);

// Folder listing order: folded names first, then the bytes, so names that differ only in case keep
// a fixed order.
bool NameLess(std::string_view a, std::string_view b);

} // namespace files
