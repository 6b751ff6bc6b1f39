/*
 * Turns the tool's arguments into an action: help text, version text, a refusal for an unknown
 * option, or a default-constructed result for anything else, which leaves the caller to use the
 * argument file.
 */
#include "ksdownload/commandline.h"

namespace ksdownload {

namespace {

constexpr std::string_view Usage = "usage: ksdownload ARGUMENT-FILE | --help | --version";

constexpr std::string_view Help =
    "Usage: ksdownload ARGUMENT-FILE\n"
    "\n"
    "The download tool of Kestrune: downloads the one file that the client's argument file names,\n"
    "reports it to the server and, when asked, scans and opens it. Kestrune starts it with the file\n"
    "it has written (readable by the user only).\n"
    "\n"
    "  --help     show this text\n"
    "  --version  show the tool's version\n";

} // namespace

// Scans the arguments in order and answers at the first one that starts with '-', so --help and
// --version count only when no other option comes before them: "x --bogus --help" is refused.
// Arguments without a dash are passed over here.
ToolCommandLine ReadToolCommandLine(const std::vector<std::string> &arguments)
{
    for (const std::string &argument : arguments) {
        if (argument == "--help")
            return {ToolCommandLine::Action::Help, std::string(Help)};
        if (argument == "--version")
            return {ToolCommandLine::Action::Version, "ksdownload " KESTRUNE_VERSION "\n"};
        if (argument.starts_with('-'))
            return {ToolCommandLine::Action::Refuse,
                    "ksdownload: unknown option '" + argument + "' (" + std::string(Usage) + ")"};
    }
    return {};
}

} // namespace ksdownload
