// The closing splash: a notice that the program is disconnecting, shown while it logs out.
#pragma once

#include "kit/skinnedwindow.h"

namespace kit {

class frmSplashOut : public SkinnedWindow {
public:
    frmSplashOut(KitHost &host, QWidget *owner = nullptr);

    static const std::vector<QPoint> &Points();

protected:
    WindowDesign Design() override;
};

} // namespace kit
