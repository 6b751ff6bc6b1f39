/*
 * Shows a skinned, modal error window with a bold title, a message and a close button. Show builds
 * the window on the stack, OnLoad puts the title and the message into their labels, and
 * butClose_Click unloads the window.
 */
#include "kit/frmerror.h"

#include "logger/procedure.h"

#include <QLabel>

namespace kit {

frmError::frmError(KitHost &host, QWidget *owner, std::string title, std::string message)
    : SkinnedWindow(host, owner), m_title(std::move(title)), m_message(std::move(message))
{
    // Places and sizes are in twips; the message label is about four times the title's height,
    // leaving room for longer texts.
    AddLabel("lblTitle", {480, 360, 3855, 255}, {8.25, true, Qt::AlignHCenter | Qt::AlignTop, Qt::black, false});
    AddLabel("lblMessage", {495, 615, 3795, 1050}, {8.25, false, Qt::AlignHCenter | Qt::AlignTop, Qt::black, true});
    AddHoverButton("butClose", {1995, 1740, 810, 210}, "skin/close.png", "skin/close-over.png",
                   [this] { butClose_Click(); });
}

const std::vector<QPoint> &frmError::Points()
{
    // Each corner is cut a few pixels inward, so the outline has bevelled corners instead of
    // square ones.
    static const std::vector<QPoint> points{{9, 5},     {305, 5},   {306, 6},   {307, 6}, {308, 7}, {309, 10},
                                            {309, 142}, {308, 143}, {308, 144}, {306, 146}, {303, 147},
                                            {8, 147},   {7, 146},   {5, 141},   {5, 8},   {7, 6}};
    return points;
}

WindowDesign frmError::Design()
{
    WindowDesign design;
    design.name = "frmError";
    design.captionSuffix = " Error";
    design.outline = Points();
    design.widthTwips = 4680;
    design.heightTwips = 2232;
    design.background = "skin/error.png";
    return design;
}

void frmError::OnLoad(logger::Procedure &load)
{
    load.Run([&] { static_cast<QLabel *>(Control("lblTitle"))->setText(QString::fromStdString(m_title)); });
    load.Run([&] { static_cast<QLabel *>(Control("lblMessage"))->setText(QString::fromStdString(m_message)); });
}

void frmError::butClose_Click()
{
    logger::Procedure click(Host().ErrorEntry(), "frmError", "butClose_Click", FollowAnswer);
    click.Run([&] { Unload(); });
}

void frmError::Show(KitHost &host, QWidget *owner, const std::string &title, const std::string &message)
{
    frmError window(host, owner, title, message);
    window.ShowModal();
}

} // namespace kit
