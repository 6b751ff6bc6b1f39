// The start-up splash: the product's picture and version while the client starts; Connect runs
// the start-up login.
#pragma once

#include "kit/skinnedwindow.h"

namespace kit {

class StartupLoginHost;

class frmSplashIn : public SkinnedWindow {
public:
    frmSplashIn(KitHost &host, QWidget *owner = nullptr);

    // The start-up login: nothing without StartupLogin; with ConnectionSavePassword the saved
    // user logs in while statusCaption shows; otherwise the login window opens over the splash.
    void Connect(StartupLoginHost &login, const std::string &statusCaption);

    static std::vector<QPoint> Points(bool coBrand);

protected:
    WindowDesign Design() override;
    void PositionGraphics() override;
    void OnLoad(logger::Procedure &load) override;

private:
    bool CoBrand();
};

} // namespace kit
