// The message window: a text with OK, or a question with Yes and No, shown modally; Show answers
// the button pressed (kithost.h: AnswerOK, AnswerYes, AnswerNo), or AnswerNone when the window
// closed another way. The download tool's message window is this window with the tool's values.
#pragma once

#include "kit/skinnedwindow.h"

#include <optional>
#include <string>

namespace kit {

struct GenericWindowValues {
    std::string module = "frmGeneric";
    double widthTwips = 4668;
    TaskbarRule taskbar = TaskbarRule::WhenMainHidden;
    std::optional<std::string> fixedCaption;
    // Whether OK answers 1 (the tool's OK only closes).
    bool okAnswers = true;

    static GenericWindowValues Client() { return {}; }
    static GenericWindowValues DownloadTool() { return {"frmGeneric", 4665, TaskbarRule::Never, "Message form", false}; }
};

class frmGeneric : public SkinnedWindow {
public:
    frmGeneric(KitHost &host, QWidget *owner, std::string message, bool question,
               GenericWindowValues values = GenericWindowValues::Client());

    // Shows the window modally and returns its answer.
    static int32_t Show(KitHost &host, QWidget *owner, const std::string &message, bool question,
                        GenericWindowValues values = GenericWindowValues::Client());

    // The button's answer once one has been pressed; AnswerNone before.
    int32_t Answer() const { return m_answer; }

    static const std::vector<QPoint> &Points();

    void butOK_Click();
    void butYes_Click();
    void butNo_Click();

protected:
    WindowDesign Design() override;
    void OnLoad(logger::Procedure &load) override;

private:
    void Reply(const char *procedure, int32_t answer, bool record);

    GenericWindowValues m_values;
    std::string m_message;
    bool m_question;
    int32_t m_answer = AnswerNone;
};

} // namespace kit
