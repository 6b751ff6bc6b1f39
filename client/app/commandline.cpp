/*
 * Turns kestrune's arguments into a CommandLine. Options are checked first, across every argument.
 * Then all arguments, joined with blanks, are taken as the login server, and only kept if
 * CanBeLoginServer accepts them. CanBeLoginServer splits the host that session::LoginServer::Parse
 * returns into a bracketed IPv6 address or a name, each with an optional port, and checks each
 * part with the small validators above it.
 */
#include "commandline.h"

#include "session/serversession.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace Kestrune::app {

namespace {

// Added in parentheses to each refusal, so the one line on standard error shows the accepted
// forms.
constexpr std::string_view Usage = "usage: kestrune [HOST | HOST:PORT | https://HOST[:PORT]] | --help | --version";

constexpr std::string_view Help =
    "Usage: kestrune [HOST | HOST:PORT | https://HOST[:PORT]]\n"
    "\n"
    "Finds the games and graphics drivers installed on this computer and keeps them up to date\n"
    "with the login server's data, patches and driver ratings.\n"
    "\n"
    "  HOST       the login server for this run (over HTTP; https:// for HTTPS); without it, the\n"
    "             server saved at the last login\n"
    "  --help     show this text\n"
    "  --version  show the program's version\n";

bool Port(std::string_view digits)
{
    // Accepts only 1 to 65535 in plain digits: "8080" passes, while "0", "65536", "80a", "-1" and
    // "" fail; the five-character limit also refuses zero-padded text such as "000080".
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return !digits.empty() && digits.size() <= 5 && error == std::errc() && end == digits.data() + digits.size() &&
           value > 0 && value <= 65535;
}

// Letters (any script), digits, "-", "_" and dots between labels that are not empty; not "-" first.
bool HostName(std::string_view name)
{
    // A leading or doubled dot would make an empty label; a trailing dot is still let through.
    if (name.empty() || name.front() == '-' || name.front() == '.' || name.find("..") != std::string_view::npos)
        return false;
    return std::ranges::all_of(name, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes of 0x80 and above pass unchecked, so UTF-8 names in any script are accepted.
        return byte >= 0x80 || std::isalnum(byte) || c == '-' || c == '_' || c == '.';
    });
}

bool Ip6Address(std::string_view address)
{
    // Hex digits, colons and dots (an IPv4 tail); the address's shape is not checked, so "::::"
    // passes.
    return !address.empty() && std::ranges::all_of(address, [](char c) {
        return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
    });
}

CommandLine Answer(CommandLine::Action action, std::string text)
{
    CommandLine line;
    line.action = action;
    line.answer = std::move(text);
    return line;
}

} // namespace

bool CanBeLoginServer(std::string_view text)
{
    if (text.empty() || text.front() == '-')
        return false;
    // The parsed host may still carry ":port", so it is split here.
    const std::string host = session::LoginServer::Parse(text).host;
    std::string_view name = host;
    std::string_view port;
    // Example: "[::1]:8080" gives "::1", which passes Ip6Address, and ":8080", which passes Port,
    // so true; "[::1]x" fails because the rest does not start with ':'.
    if (name.starts_with('[')) {
        const size_t close = name.find(']');
        if (close == std::string_view::npos || !Ip6Address(name.substr(1, close - 1)))
            return false;
        const std::string_view rest = name.substr(close + 1);
        if (rest.empty())
            return true;
        return rest.front() == ':' && Port(rest.substr(1));
    }
    // The first colon splits off the port: "example.org:0" fails on the port, and an unbracketed
    // "::1" fails because ":1" is no port.
    if (const size_t colon = name.find(':'); colon != std::string_view::npos) {
        port = name.substr(colon + 1);
        name = name.substr(0, colon);
        if (!Port(port))
            return false;
    }
    return HostName(name);
}

CommandLine ReadCommandLine(const std::vector<std::string> &arguments)
{
    // An option anywhere decides, so that "kestrune host --help" helps rather than connects.
    for (const std::string &argument : arguments) {
        // The first option met decides: "--version --help" prints the version.
        if (argument == "--help")
            return Answer(CommandLine::Action::Help, std::string(Help));
        if (argument == "--version")
            return Answer(CommandLine::Action::Version, "kestrune " KESTRUNE_VERSION "\n");
        if (argument.starts_with('-'))
            return Answer(CommandLine::Action::Refuse,
                          "kestrune: unknown option '" + argument + "' (" + std::string(Usage) + ")");
    }
    // The whole command line names the server, as it always did; a host holds no blank, so more
    // than one word is no host.
    std::string whole;
    for (const std::string &argument : arguments)
        whole += (whole.empty() ? "" : " ") + argument;
    CommandLine line;
    line.loginServer = whole;
    // No arguments leave action Run with an empty loginServer, the case where the saved server is
    // used.
    if (!whole.empty() && !CanBeLoginServer(whole))
        return Answer(CommandLine::Action::Refuse,
                      "kestrune: '" + whole + "' cannot be a login server's host (" + std::string(Usage) + ")");
    return line;
}

} // namespace Kestrune::app
