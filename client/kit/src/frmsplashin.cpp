/*
 * Shows the startup splash window with the version and, during a startup login, a status line. Its
 * size, outline and status position follow the interface skin, and the two co-brand skins get a
 * taller window. Connect drives the login: it asks the login host whether to log in at startup and
 * whether a password is saved. It then either logs in directly behind the status text or opens the
 * login window.
 */
#include "kit/frmsplashin.h"

#include "kit/startuploginhost.h"

#include "logger/procedure.h"

#include <QLabel>

namespace kit {

namespace {

// Window heights in twips; at 15 twips per pixel they match the outline heights of 355 and 300 in
// Points.
constexpr double kCoBrandHeight = 5325;
constexpr double kOwnHeight = 4500;

} // namespace

frmSplashIn::frmSplashIn(KitHost &host, QWidget *owner) : SkinnedWindow(host, owner)
{
    AddLabel("lblVersion", {5745, 60, 855, 315}, {8.25, false, Qt::AlignRight | Qt::AlignTop, Qt::white, false});
    AddLabel("lblStatus", {2250, 3240, 2895, 375}, {9.75, true, Qt::AlignLeft | Qt::AlignTop, Qt::white, false},
             "Connecting to database...");
}

bool frmSplashIn::CoBrand()
{
    // Upper-casing makes the comparison ignore case, so "opla001" also counts as co-branded.
    const QString skin = QString::fromStdString(Host().InterfaceSkinID()).toUpper();
    return skin == "OPLA001" || skin == "KVX001";
}

std::vector<QPoint> frmSplashIn::Points(bool coBrand)
{
    const int height = coBrand ? 355 : 300;
    // A plain rectangle 444 pixels wide, which is 6660 twips at 15 twips per pixel.
    return {{0, 0}, {444, 0}, {444, height}, {0, height}};
}

WindowDesign frmSplashIn::Design()
{
    WindowDesign design;
    design.name = "frmSplashIn";
    design.module = "frmSplash";
    design.outline = Points(CoBrand());
    design.widthTwips = 6660;
    design.heightTwips = CoBrand() ? kCoBrandHeight : kOwnHeight;
    design.taskbar = TaskbarRule::Always;
    design.background = "skin/splashin.png";
    design.opla = CoBrandPictures{"skin/splashin-opla.png", {}};
    design.kovex = CoBrandPictures{"skin/splashin-kovex.png", {}};
    design.handCursor = false;
    design.draggable = false;
    return design;
}

void frmSplashIn::PositionGraphics()
{
    logger::Procedure layout(Host().ErrorEntry(), "frmSplash", "PositionGraphics");
    layout.Run([&] {
        FormControl &status = *MutableLayout().Find("lblStatus");
        const QString skin = QString::fromStdString(Host().InterfaceSkinID()).toUpper();
        // The status label goes back to its design size and to a spot that depends on the skin,
        // before ScaleAndApply rescales the layout.
        status.height = 375;
        status.width = 2895;
        if (skin == "OPLA001") {
            status.left = 2030;
            status.top = 4575;
        } else if (skin == "KVX001") {
            status.left = 2030;
            status.top = 3400;
        } else {
            status.left = 2250;
            status.top = 3240;
        }
    });
    layout.Run([&] { ScaleAndApply(); });
}

void frmSplashIn::OnLoad(logger::Procedure &load)
{
    // The status line stays hidden until Connect has a saved password to log in with.
    load.Run([&] { Control("lblStatus")->hide(); });
    load.Run([&] { static_cast<QLabel *>(Control("lblVersion"))->setText(QString::fromStdString(Host().Version())); });
}

void frmSplashIn::Connect(StartupLoginHost &login, const std::string &statusCaption)
{
    logger::Procedure connect(Host().ErrorEntry(), "frmSplash", "Connect", FollowAnswer);
    bool startupLogin = false;
    connect.Run([&] { startupLogin = login.StartupLogin(); });
    // With no startup login, or once the procedure has been left, Connect ends without showing
    // anything.
    if (!startupLogin || connect.Left())
        return;
    bool savedPassword = false;
    connect.Run([&] { savedPassword = login.ConnectionSavePassword(); });
    if (connect.Left())
        return;
    if (savedPassword) {
        auto *status = static_cast<QLabel *>(Control("lblStatus"));
        connect.Run([&] {
            status->setText(QString::fromStdString(statusCaption));
            status->show();
            // The login blocks this thread until the server answers: paint the text now.
            status->repaint();
        });
        connect.Run([&] { login.UserLogin(login.Username(), login.Password()); });
        connect.Run([&] { status->hide(); });
    } else {
        connect.Run([&] { login.ShowLoginWindow(this); });
    }
}

} // namespace kit
