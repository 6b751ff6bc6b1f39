// Handing things to the desktop: open a web address or a file with the user's chosen program, and
// start a program with its arguments. Nothing passes through a shell command line, so no text can
// change what is run.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// What Open would hand to the desktop: an http or https address as written, or the absolute path
// of an existing local file or folder (a "file:" address is taken as its path). Anything else
// (another scheme, a relative or missing path, a text with control characters) is refused with a
// sentence that says why.
struct OpenTarget {
    std::string target;
    std::string refusal; // empty when the target may be opened
};
OpenTarget CheckOpenTarget(std::string_view text);

// Starts a program with the argument list (argv[1]...), without waiting for it; the process is
// reaped when it ends. `program` without a "/" is searched in PATH. The error text on failure.
std::optional<std::string> StartProgram(const std::string &program, const std::vector<std::string> &arguments);

// Opens the text with the desktop's handler ("xdg-open") once CheckOpenTarget allows it. Nullopt on
// success, else why not (the refusal, or the handler that could not be started).
std::optional<std::string> Open(std::string_view text);

} // namespace shell
