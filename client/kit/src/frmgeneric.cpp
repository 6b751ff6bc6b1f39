#include "kit/frmgeneric.h"

#include "kit/picturebutton.h"

#include "logger/procedure.h"

#include <QLabel>

namespace kit {

frmGeneric::frmGeneric(KitHost &host, QWidget *owner, std::string message, bool question, GenericWindowValues values)
    : SkinnedWindow(host, owner), m_values(std::move(values)), m_message(std::move(message)), m_question(question)
{
    AddLabel("lblMessage", {465, 465, 3705, 1785}, {8.25, false, Qt::AlignHCenter | Qt::AlignTop, Qt::black, true});
    // At rest each button shows its plain look (white on dark red), under the cursor the light one.
    AddHoverButton("butYes", {960, 2400, 810, 210}, "skin/yes.png", "skin/yes-over.png", [this] { butYes_Click(); });
    AddHoverButton("butNo", {3000, 2400, 810, 210}, "skin/no.png", "skin/no-over.png", [this] { butNo_Click(); });
    AddHoverButton("butOK", {2200, 2400, 375, 195}, "skin/ok.png", "skin/ok-over.png", [this] { butOK_Click(); });
}

const std::vector<QPoint> &frmGeneric::Points()
{
    static const std::vector<QPoint> points{{9, 5},     {305, 5},   {306, 6},   {307, 6},   {308, 7},
                                            {309, 10},  {309, 190}, {308, 191}, {308, 192}, {306, 194},
                                            {303, 195}, {10, 195},  {9, 194},   {8, 194},   {6, 192},
                                            {5, 189},   {5, 9},     {6, 8},     {6, 7},     {7, 6}};
    return points;
}

WindowDesign frmGeneric::Design()
{
    WindowDesign design;
    design.name = m_values.module;
    design.fixedCaption = m_values.fixedCaption;
    design.outline = Points();
    design.widthTwips = m_values.widthTwips;
    design.heightTwips = 2940;
    design.taskbar = m_values.taskbar;
    design.background = "skin/generic.png";
    return design;
}

void frmGeneric::OnLoad(logger::Procedure &load)
{
    // No answer until a button gives one, so that a window loaded again and closed another way
    // never hands the caller the previous Yes.
    load.Run([&] { m_answer = AnswerNone; });
    load.Run([&] { static_cast<QLabel *>(Control("lblMessage"))->setText(QString::fromStdString(m_message)); });
    load.Run([&] {
        Control("butOK")->setVisible(!m_question);
        Control("butYes")->setVisible(m_question);
        Control("butNo")->setVisible(m_question);
    });
}

void frmGeneric::Reply(const char *procedure, int32_t answer, bool record)
{
    logger::Procedure click(Host().ErrorEntry(), m_values.module, procedure, FollowAnswer);
    // The answer comes first, so that it stands even when the unload fails.
    if (record)
        click.Run([&] { m_answer = answer; });
    click.Run([&] { Unload(); });
}

void frmGeneric::butOK_Click()
{
    Reply("butOK_Click", AnswerOK, m_values.okAnswers);
}

void frmGeneric::butYes_Click()
{
    Reply("butYes_Click", AnswerYes, true);
}

void frmGeneric::butNo_Click()
{
    Reply("butNo_Click", AnswerNo, true);
}

int32_t frmGeneric::Show(KitHost &host, QWidget *owner, const std::string &message, bool question,
                         GenericWindowValues values)
{
    frmGeneric window(host, owner, message, question, std::move(values));
    window.ShowModal();
    return window.Answer();
}

} // namespace kit
