// The error window: a title over a message, with a Close button.
#pragma once

#include "kit/skinnedwindow.h"

#include <string>

namespace kit {

class frmError : public SkinnedWindow {
public:
    frmError(KitHost &host, QWidget *owner, std::string title, std::string message);

    // Shows the window modally; returns when the user has closed it.
    static void Show(KitHost &host, QWidget *owner, const std::string &title, const std::string &message);

    static const std::vector<QPoint> &Points();

    void butClose_Click();

protected:
    WindowDesign Design() override;
    void OnLoad(logger::Procedure &load) override;

private:
    std::string m_title;
    std::string m_message;
};

} // namespace kit
