// The error window: strErrorTitle over strErrorMessage, with a Close button.
#pragma once

#include "kit/skinnedwindow.h"

namespace kit {

class frmError : public SkinnedWindow {
public:
    frmError(KitHost &host, QWidget *owner);

    // Shows the window modally from the globals; returns when the user has closed it.
    static void Show(KitHost &host, QWidget *owner);

    static const std::vector<QPoint> &Points();

    void butClose_Click();

protected:
    WindowDesign Design() override;
    void OnLoad(logger::Procedure &load) override;
    void OnUnload(logger::Procedure &unload) override;
};

} // namespace kit
