// The question and OK boxes, and the program's own error and notice boxes, drawn by the outside
// program "MsgBox" from the start folder. Its arguments: the number of buttons ("1" or "2"), then
// four pairs of a text and its rectangle "(x,y,width,height)": title, message, first button, second
// button; a tenth argument "2" opens a question on its second button. Exit code 1 is the first button, 0 the second, 3 a box the display did not show within
// its limit (the program says its text on the standard error then).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace installer {

class ProcessRunner;
class StringTable;

class MessageBoxes {
public:
    static constexpr const char *kProgram = "MsgBox";
    static constexpr int kUnshown = 3;

    enum class Box { Question, Ok, OutOfSpace };
    // What a question answers when the display did not show its box: where yes only looks again
    // (a disk prompt), yes; else no, so that nothing is done that the user did not see.
    enum class Unshown { No, Yes };
    // What Return alone answers: yes, unless yes would undo what the user has (a restart ends every
    // program the user has open).
    enum class ReturnTakes { Yes, No };

    // `reportError` shows why a box could not be shown.
    MessageBoxes(ProcessRunner &runner, const StringTable &strings, std::string startFolder,
                 std::function<void(const std::string &)> reportError);

    static std::vector<std::string> Arguments(Box box, const StringTable &strings, const std::string &message,
                                              ReturnTakes returnTakes = ReturnTakes::Yes);

    // True for the first button; `unshown` for a box the display did not show within its limit.
    // A box that cannot be started is reported and answers no, so that no prompt repeats for ever
    // without a box.
    bool AskYesNo(const std::string &message, Unshown unshown = Unshown::No,
                  ReturnTakes returnTakes = ReturnTakes::Yes);
    void ShowMessageOK(const std::string &message);
    void ShowOutOfSpace(const std::string &message);
    // The program's own error or notice box titled `title`, nothing reported when it cannot be
    // started (it would be reported in such a box): false then.
    bool ShowOwnBox(const std::string &title, const std::string &message);

    std::string ProgramPath() const;

private:
    std::optional<int> Show(Box box, const std::string &message, ReturnTakes returnTakes = ReturnTakes::Yes);

    ProcessRunner &m_runner;
    const StringTable &m_strings;
    std::string m_startFolder;
    std::function<void(const std::string &)> m_reportError;
};

} // namespace installer
