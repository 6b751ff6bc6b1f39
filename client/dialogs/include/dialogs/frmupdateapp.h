// The changed-version window: tells the user that a known copy of a game changed version and asks
// how such changes are handled in future. Shown modally over the main window for the changed
// application; its answer lands in the search results document.
#pragma once

#include "dialogs/updateappform.h"
#include "kit/skinnedwindow.h"

class QGroupBox;
class QLabel;
class QRadioButton;

namespace Kestrune {

class frmUpdateApp : public kit::SkinnedWindow {
public:
    frmUpdateApp(kit::KitHost &host, QWidget *owner, xml::Document &results, xml::Node application);

    static const std::vector<QPoint> &Points();
    int16_t GP0X(int16_t n) const;
    int16_t GP0Y(int16_t n) const;

    UpdateAppForm &Form() { return m_form; }

    void optSettings_Click(int16_t index);
    void butOK_Click();

protected:
    kit::WindowDesign Design() override;
    void OnLoad(logger::Procedure &load) override;

private:
    void Show(const UpdateAppView &view);

    UpdateAppForm m_form;
    QLabel *m_step1 = nullptr;
    QLabel *m_step2 = nullptr;
    QGroupBox *m_options = nullptr;
    std::vector<QRadioButton *> m_optSettings;
};

} // namespace Kestrune
