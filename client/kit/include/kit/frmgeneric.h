// The message window: a text with OK, or a question with Yes and No. The caller fills the
// message globals (KitHost::Messages()), shows the window modally and reads intGenericAnswer.
// The download tool's message window is this window with the tool's values.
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
    frmGeneric(KitHost &host, QWidget *owner, GenericWindowValues values = GenericWindowValues::Client());

    // Shows the window modally from the globals; returns intGenericAnswer.
    static int32_t Show(KitHost &host, QWidget *owner, GenericWindowValues values = GenericWindowValues::Client());

    static const std::vector<QPoint> &Points();

    void butOK_Click();
    void butYes_Click();
    void butNo_Click();

protected:
    WindowDesign Design() override;
    void OnLoad(logger::Procedure &load) override;
    void OnUnload(logger::Procedure &unload) override;

private:
    void Answer(const char *procedure, int32_t answer, bool record);

    GenericWindowValues m_values;
};

} // namespace kit
