// The login window: e-mail address and password, the save check box, the connection status
// picture, and the log in, sign-up, e-mail-my-details and close buttons over a background that the
// co-brand skin chooses. Shown modally; the caller reads the session identifier afterwards.
#pragma once

#include "dialogs/loginform.h"
#include "kit/skinnedwindow.h"

class QCheckBox;
class QLineEdit;

namespace Kestrune {

class frmLogin : public kit::SkinnedWindow {
public:
    frmLogin(kit::KitHost &host, QWidget *owner, kstConfig::Settings &settings, LoginAccount &account);

    static const std::vector<QPoint> &Points();
    int16_t GP0X(int16_t n) const;
    int16_t GP0Y(int16_t n) const;

    LoginForm &Form() { return m_form; }

    void butLogin_Click();
    void butClose_Click();
    void butSignUp_Click();
    void butSendDetails_Click();
    void lblSavePassword_Click();

protected:
    kit::WindowDesign Design() override;
    void OnLoad(logger::Procedure &load) override;
    void OnUnload(logger::Procedure &unload) override;

private:
    void ShowStatus(int16_t code);
    void ShowMessage(const std::string &message, LoginField field);
    void ToBoxes();
    void FromBoxes();

    LoginForm m_form;
    QLineEdit *m_username = nullptr;
    QLineEdit *m_password = nullptr;
    QCheckBox *m_savePassword = nullptr;
};

} // namespace Kestrune
