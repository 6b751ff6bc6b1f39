/*
 * Checks ReadCommandLine against a table: each argument list gives an action and a login server,
 * and its answer holds a given piece. It also checks which texts CanBeLoginServer accepts as a
 * host.
 */
#include "commandline.h"

#include <gtest/gtest.h>

namespace {

using Kestrune::app::CanBeLoginServer;
using Kestrune::app::CommandLine;
using Kestrune::app::ReadCommandLine;

TEST(ClientCommandLine, TakesTheLoginServerOrAnswersOrRefuses)
{
    struct Case {
        std::vector<std::string> arguments;
        CommandLine::Action action;
        std::string loginServer;
        const char *answerHas; // a piece of the answer
    };
    // No argument or one empty argument runs with no server. --help after a host still gives Help.
    // Unknown options, a Qt-style option, two words or a path are refused.
    const Case cases[] = {
        {{}, CommandLine::Action::Run, "", ""},
        {{""}, CommandLine::Action::Run, "", ""},
        {{"127.0.0.1:8080"}, CommandLine::Action::Run, "127.0.0.1:8080", ""},
        {{"https://login.example.net:8443"}, CommandLine::Action::Run, "https://login.example.net:8443", ""},
        {{"--help"}, CommandLine::Action::Help, "", "Usage: kestrune"},
        {{"host.example", "--help"}, CommandLine::Action::Help, "", "--version"},
        {{"--version"}, CommandLine::Action::Version, "", "kestrune " KESTRUNE_VERSION},
        // Regression: each of these became the login server of the run.
        {{"-x", "--bogus"}, CommandLine::Action::Refuse, "", "unknown option '-x'"},
        {{"--platform=offscreen"}, CommandLine::Action::Refuse, "", "usage: kestrune"},
        {{"two", "words"}, CommandLine::Action::Refuse, "", "'two words' cannot be"},
        {{"host/path"}, CommandLine::Action::Refuse, "", "cannot be a login server's host"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const CommandLine line = ReadCommandLine(c.arguments);
        EXPECT_EQ(line.action, c.action);
        EXPECT_EQ(line.loginServer, c.loginServer);
        // An empty answerHas is found in any answer, so those cases check only the action and the
        // server.
        EXPECT_NE(line.answer.find(c.answerHas), std::string::npos) << line.answer;
        if (c.action == CommandLine::Action::Refuse) {
            // A refusal has to fit on one line of standard error.
            EXPECT_EQ(line.answer.find('\n'), std::string::npos) << "one line on standard error";
        }
    }
}

TEST(ClientCommandLine, KnowsWhatCanNameAHost)
{
    // Accepted: plain names, a trailing dot, mixed case, ports such as 8080, bracketed IPv6, a
    // scheme with a trailing slash, non-ASCII bytes and an underscore. Refused: a leading dash or
    // dot, an empty label, an empty, zero, 65536, named or doubled port, an unclosed or non-hex
    // bracket, a bare scheme, a space, a path, a user part and the empty text.
    const std::pair<const char *, bool> cases[] = {
        {"localhost", true},
        {"login.kestrune.net", true},
        {"LOGIN.Example.NET.", true},
        {"10.0.0.7:8080", true},
        {"[::1]:8443", true},
        {"https://[fe80::1]/", true},
        {"HTTP://host:80/", true},
        {"b\xc3\xbc" "cher.example", true}, // a name in another script, as the resolver takes it
        {"my_server", true},
        {"-host", false},
        {".host", false},
        {"a..b", false},
        {"host:", false},
        {"host:0", false},
        {"host:65536", false},
        {"host:http", false},
        {"host:80:81", false},
        {"[::1", false},
        {"[zz]:80", false},
        {"https://", false},
        {"host name", false},
        {"host/path", false},
        {"user@host", false},
        {"", false},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(CanBeLoginServer(text), expected) << text;
}

} // namespace
