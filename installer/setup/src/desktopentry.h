// Writing values of desktop entry files.
#pragma once

#include <string>

namespace installer {

// A value of a desktop entry's Exec key: quoted, with the characters the format reserves escaped,
// and "%" doubled (field codes).
inline std::string ExecArgument(const std::string &text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out += '\\';
        if (c == '%')
            out += '%';
        if (c != '\n' && c != '\r')
            out += c;
    }
    return out + "\"";
}

// A one-line string value: backslashes and line breaks written as escapes.
inline std::string EntryValue(const std::string &text)
{
    std::string out;
    for (const char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c != '\r')
            out += c;
    }
    return out;
}

} // namespace installer
