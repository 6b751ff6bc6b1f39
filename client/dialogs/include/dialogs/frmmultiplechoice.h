// The multiple-installations window: the copies of one game found in several folders of a
// computer, of which the user marks those the program manages, and whether to ask about them
// again. Shown modally over the main window for the copies of one application; OK writes the
// answers into the search results document. It has no cancel.
#pragma once

#include "dialogs/multiplechoiceform.h"
#include "kit/skinnedwindow.h"

class QListWidget;
class QRadioButton;

namespace Kestrune {

class frmMultipleChoice : public kit::SkinnedWindow {
public:
    frmMultipleChoice(kit::KitHost &host, QWidget *owner, xml::Document &results, xml::NodeList copies);

    static const std::vector<QPoint> &Points();
    int16_t GP0X(int16_t n) const;
    int16_t GP0Y(int16_t n) const;

    MultipleChoiceForm &Form() { return m_form; }
    QListWidget *List() const { return m_list; }

    void butSelectAll_Click();
    void butSelectNone_Click();
    void butOK_Click();

protected:
    kit::WindowDesign Design() override;
    void OnLoad(logger::Procedure &load) override;

private:
    void DisplayGraphics();
    void MarkAll(bool mark, const char *procedure);

    MultipleChoiceForm m_form;
    QWidget *m_frame = nullptr;
    QListWidget *m_list = nullptr;
    QRadioButton *m_optDuplicate[2] = {nullptr, nullptr};
};

} // namespace Kestrune
