// The question and OK boxes, drawn by the outside program "MsgBox" from the start folder. Its
// arguments: the number of buttons ("1" or "2"), then four pairs of a text and its rectangle
// "(x,y,width,height)": title, message, first button, second button. Exit code 1 is the first
// button, 0 the second.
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

    enum class Box { Question, Ok, OutOfSpace };

    // `reportError` shows why a box could not be shown.
    MessageBoxes(ProcessRunner &runner, const StringTable &strings, std::string startFolder,
                 std::function<void(const std::string &)> reportError);

    static std::vector<std::string> Arguments(Box box, const StringTable &strings, const std::string &message);

    // True only for the first button. A box that cannot be shown is reported and answers no, so
    // that no prompt repeats for ever without a box.
    bool AskYesNo(const std::string &message);
    void ShowMessageOK(const std::string &message);
    void ShowOutOfSpace(const std::string &message);

    std::string ProgramPath() const;

private:
    std::optional<int> Show(Box box, const std::string &message);

    ProcessRunner &m_runner;
    const StringTable &m_strings;
    std::string m_startFolder;
    std::function<void(const std::string &)> m_reportError;
};

} // namespace installer
