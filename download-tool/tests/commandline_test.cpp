/*
 * Checks that ReadToolCommandLine acts only on options. One path, no arguments or several all give
 * Run, leaving the count and whether a file can be read to the tool. --help and --version give
 * answers, and any unknown option is refused with a single line.
 */
#include "ksdownload/commandline.h"

#include <gtest/gtest.h>

namespace {

using ksdownload::ReadToolCommandLine;
using ksdownload::ToolCommandLine;

TEST(ToolCommandLine, AnswersOptionsAndLeavesFilesToTheTool)
{
    struct Case {
        std::vector<std::string> arguments;
        ToolCommandLine::Action action;
        // Text the answer must contain; an empty string matches any answer.
        const char *answerHas;
    };
    const Case cases[] = {
        {{"/run/user/1000/kestrune/download-1.args"}, ToolCommandLine::Action::Run, ""},
        // How many files, and whether one can be read, stay the tool's own message.
        {{}, ToolCommandLine::Action::Run, ""},
        {{"a", "b"}, ToolCommandLine::Action::Run, ""},
        {{"--help"}, ToolCommandLine::Action::Help, "Usage: ksdownload ARGUMENT-FILE"},
        {{"--version"}, ToolCommandLine::Action::Version, "ksdownload "},
        // Regression: this opened a modal box "'--help' cannot be read".
        {{"-x"}, ToolCommandLine::Action::Refuse, "unknown option '-x'"},
        {{"file", "--bogus"}, ToolCommandLine::Action::Refuse, "usage: ksdownload"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const ToolCommandLine line = ReadToolCommandLine(c.arguments);
        EXPECT_EQ(line.action, c.action);
        // find("") returns 0, so the Run cases pass whatever the answer holds.
        EXPECT_NE(line.answer.find(c.answerHas), std::string::npos) << line.answer;
        if (c.action == ToolCommandLine::Action::Refuse) {
            // A refusal is printed as one line on standard error, so it must contain no newline.
            EXPECT_EQ(line.answer.find('\n'), std::string::npos) << "one line on standard error";
        }
    }
}

} // namespace
