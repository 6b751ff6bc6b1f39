/*
 * Shows message boxes by running a separate program from the start folder through a ProcessRunner
 * and turning its exit answer into results. Arguments builds each box kind's argument list from
 * the string table; Show runs it and, when no answer comes back, passes a notice to the error
 * callback if one was given. AskYesNo, ShowMessageOK and ShowOutOfSpace all go through Show, while
 * ShowOwnBox runs the program itself with its own title and reports nothing.
 */
#include "setup/messageboxes.h"

#include "installer/stringtable.h"
#include "setup/notices.h"
#include "setup/processrunner.h"

#include <filesystem>

namespace installer {

MessageBoxes::MessageBoxes(ProcessRunner &runner, const StringTable &strings, std::string startFolder,
                           std::function<void(const std::string &)> reportError)
    : m_runner(runner), m_strings(strings), m_startFolder(std::move(startFolder)),
      m_reportError(std::move(reportError))
{
}

std::vector<std::string> MessageBoxes::Arguments(Box box, const StringTable &strings, const std::string &message,
                                                 ReturnTakes returnTakes)
{
    static constexpr const char *kTitle = "(60,12,268,18)";
    const std::string title = strings.Get("STR_APP_TITLE");
    switch (box) {
    case Box::Question: {
        std::vector<std::string> arguments{"2", title, kTitle, message, "(8,70,376,32)", strings.Get("STR_YES"),
                                           "(74,170,110,17)", strings.Get("STR_NO"), "(204,170,110,17)"};
        // The extra argument is added only for ReturnTakes::No; the other case leaves the list at
        // nine entries.
        if (returnTakes == ReturnTakes::No)
            arguments.push_back("2");
        return arguments;
    }
    case Box::Ok:
        return {"1", title, kTitle, message, "(8,70,376,32)", strings.Get("STR_OK"), "(185,170,25,17)",
                strings.Get("STR_OK"), "(185,170,25,17)"};
    case Box::OutOfSpace:
        return {"1", title, kTitle, message, "(8,70,376,64)", strings.Get("STR_OK"), "(140,170,110,17)", "",
                "(0,0,0,0)"};
    }
    // Reached only for a Box value outside the three cases; the empty list is then still passed to
    // the program.
    return {};
}

std::string MessageBoxes::ProgramPath() const
{
    return (std::filesystem::path(m_startFolder) / kProgram).string();
}

std::optional<int> MessageBoxes::Show(Box box, const std::string &message, ReturnTakes returnTakes)
{
    const std::optional<int> answer = m_runner.Ask(ProgramPath(), Arguments(box, m_strings, message, returnTakes));
    // The error callback is optional, so an unanswered box with no callback fails silently and the
    // caller sees only the empty answer.
    if (!answer && m_reportError)
        m_reportError(NoticeText(m_strings, notices::kNoMessageBox, ProgramPath()));
    return answer;
}

bool MessageBoxes::AskYesNo(const std::string &message, Unshown unshown, ReturnTakes returnTakes)
{
    const std::optional<int> answer = Show(Box::Question, message, returnTakes);
    // An answer of 1 is yes; kUnshown counts as yes only when the caller passed Unshown::Yes; an
    // empty answer matches neither and gives no.
    return answer == 1 || (answer == kUnshown && unshown == Unshown::Yes);
}

void MessageBoxes::ShowMessageOK(const std::string &message)
{
    (void)Show(Box::Ok, message);
}

void MessageBoxes::ShowOutOfSpace(const std::string &message)
{
    (void)Show(Box::OutOfSpace, message);
}

bool MessageBoxes::ShowOwnBox(const std::string &title, const std::string &message)
{
    std::vector<std::string> arguments = Arguments(Box::Ok, m_strings, message);
    // Index 1 is the title slot in every list Arguments builds, so the caller's title replaces the
    // string table's.
    arguments[1] = title;
    // Before a language is chosen the string table is empty.
    for (const size_t button : {5, 7}) {
        // Indices 5 and 7 are the two button labels of the Ok box, both taken from STR_OK.
        if (arguments[button].empty())
            arguments[button] = "OK";
    }
    // Only whether the program answered at all is returned, and unlike Show no notice is reported
    // on failure.
    return m_runner.Ask(ProgramPath(), arguments).has_value();
}

} // namespace installer
