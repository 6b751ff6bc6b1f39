/*
 * Builds the multiple-installations window: a title label, a framed list, two option buttons and
 * three picture buttons. All of them start hidden and appear only when `DisplayGraphics` runs on
 * load. Loading fills `MultipleChoiceForm` from the copies, then copies its title, entries and
 * chosen option into the controls. The option buttons write the choice straight into the form,
 * while the list's marks are read only at OK. There they are collected in list order and handed to
 * the form's `OK`, after which the window unloads.
 */
#include "dialogs/frmmultiplechoice.h"

#include "kit/fonts.h"
#include "kit/shared.h"

#include "logger/procedure.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>

namespace Kestrune {

namespace {

constexpr std::string_view Module = "frmMultipleChoice";
// One colour for the label, list and option buttons, set on the window, base and button roles so
// each widget is painted in it.
const QColor Beige(228, 211, 197);

void PaintBeige(QWidget *widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, Beige);
    palette.setColor(QPalette::Base, Beige);
    palette.setColor(QPalette::Button, Beige);
    widget->setPalette(palette);
    // Without auto-fill the widget would not paint its palette's window colour behind itself.
    widget->setAutoFillBackground(true);
}

} // namespace

frmMultipleChoice::frmMultipleChoice(kit::KitHost &host, QWidget *owner, xml::Document &results, xml::NodeList copies)
    : SkinnedWindow(host, owner), m_form(host.ErrorEntry(), results, std::move(copies), kit::ProgramName())
{
    QLabel *title = AddLabel("lblTitle", {885, 345, 5655, 835}, {8.25, false, Qt::AlignLeft | Qt::AlignTop, Qt::black, true});
    PaintBeige(title);
    auto *frame = new QFrame(this);
    frame->setObjectName("mskAppList");
    frame->setFrameShape(QFrame::NoFrame);
    m_frame = frame;
    AddControl({"mskAppList", kit::ControlKind::Picture, 810, 1320, 5760, 1950, {}}, frame);
    // The list is a child of the frame, so its 0,0 rectangle below places it at the frame's
    // top-left corner.
    m_list = new QListWidget(frame);
    m_list->setObjectName("lstApps");
    m_list->setFont(kit::SkinFont(8.25));
    // Each entry is marked or not on its own, by a click.
    m_list->setSelectionMode(QAbstractItemView::MultiSelection);
    m_list->setFrameShape(QFrame::Box);
    PaintBeige(m_list);
    AddControl({"lstApps", kit::ControlKind::ListBox, 0, 0, 5745, 1785, 8.25}, m_list);
    const kit::TwipRect options[] = {{825, 3630, 3615, 255}, {810, 3915, 3615, 255}};
    const char *captions[] = {"Don't ask about these copies again", "Always ask about duplicates"};
    for (int i = 0; i < 2; ++i) {
        m_optDuplicate[i] = new QRadioButton(captions[i], this);
        // The object name matches the control name passed to `AddControl`, for example
        // "optDuplicate(1)".
        m_optDuplicate[i]->setObjectName(QString("optDuplicate(%1)").arg(i));
        m_optDuplicate[i]->setFont(kit::SkinFont(8.25));
        PaintBeige(m_optDuplicate[i]);
        const auto &r = options[i];
        AddControl({"optDuplicate(" + std::to_string(i) + ")", kit::ControlKind::OptionButton, r.left, r.top, r.width,
                    r.height, 8.25},
                   m_optDuplicate[i]);
        // Toggling fires both when a button turns on and when it turns off. Only the turn-on
        // writes, so `optDuplicate` follows the checked button, whose index equals its
        // `DuplicateOption` value.
        connect(m_optDuplicate[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                m_form.optDuplicate = int16_t(i);
        });
    }
    AddHoverButton("butSelectAll", {4710, 3780, 480, 225}, "dialogs/all.png", "dialogs/all-over.png",
                   [this] { butSelectAll_Click(); });
    AddHoverButton("butSelectNone", {5295, 3780, 480, 225}, "dialogs/none.png", "dialogs/none-over.png",
                   [this] { butSelectNone_Click(); });
    AddHoverButton("butOK", {6090, 3780, 480, 225}, "dialogs/okshort.png", "dialogs/okshort-over.png",
                   [this] { butOK_Click(); });
    // The list is not named here because it sits inside the hidden frame; `DisplayGraphics` shows
    // it with the rest.
    for (const char *name : {"lblTitle", "mskAppList", "butSelectAll", "butSelectNone", "butOK"})
        Control(name)->hide();
}

const std::vector<QPoint> &frmMultipleChoice::Points()
{
    static const std::vector<QPoint> points{{7, 4},     {493, 4},   {494, 5},   {495, 5},   {496, 6},
                                            {497, 9},   {497, 292}, {496, 293}, {496, 294}, {494, 296},
                                            {491, 297}, {8, 296},   {7, 295},   {6, 293},   {5, 292},
                                            {4, 291},   {3, 8},     {4, 7},     {4, 6},     {5, 5}};
    return points;
}

int16_t frmMultipleChoice::GP0X(int16_t n) const { return kit::GP0X(Points(), n); }
int16_t frmMultipleChoice::GP0Y(int16_t n) const { return kit::GP0Y(Points(), n); }

kit::WindowDesign frmMultipleChoice::Design()
{
    kit::WindowDesign design;
    design.name = "frmMultipleChoice";
    design.outline = Points();
    design.widthTwips = 7488;
    design.heightTwips = 4488;
    design.background = "dialogs/multiplechoice.png";
    return design;
}

void frmMultipleChoice::OnLoad(logger::Procedure &load)
{
    load.Run([&] { DisplayGraphics(); });
    load.Run([&] { m_form.LoadData(); });
    load.Run([&] {
        // "lblTitle" was made by `AddLabel`, which returned a `QLabel`, hence the cast.
        static_cast<QLabel *>(Control("lblTitle"))->setText(QString::fromStdString(m_form.lblTitle));
        // The list is cleared first, so loading again does not double the entries.
        m_list->clear();
        for (const MultipleChoiceEntry &entry : m_form.lstApps) {
            auto *item = new QListWidgetItem(QString::fromStdString(entry.text), m_list);
            // `Qt::UserRole` keeps the entry's index into `varFolderNames`.
            item->setData(Qt::UserRole, int(entry.itemData));
        }
        // Any option other than `DuplicateDontAskAgain` checks the second button. Checking fires
        // the toggle handler, which writes the same value back into the form.
        m_optDuplicate[m_form.optDuplicate == DuplicateDontAskAgain ? 0 : 1]->setChecked(true);
    });
}

void frmMultipleChoice::DisplayGraphics()
{
    logger::Procedure(Host().ErrorEntry(), Module, "DisplayGraphics").Run([&] {
        for (const char *name : {"mskAppList", "lstApps", "butOK", "butSelectNone", "butSelectAll", "lblTitle"})
            Control(name)->show();
    });
}

void frmMultipleChoice::MarkAll(bool mark, const char *procedure)
{
    logger::Procedure(Host().ErrorEntry(), Module, procedure, kit::FollowAnswer).Run([&] {
        // With multi-selection, an item's selection is its mark, so selecting every item marks
        // every copy.
        for (int i = 0; i < m_list->count(); ++i)
            m_list->item(i)->setSelected(mark);
    });
}

void frmMultipleChoice::butSelectAll_Click() { MarkAll(true, "butSelectAll_Click"); }
void frmMultipleChoice::butSelectNone_Click() { MarkAll(false, "butSelectNone_Click"); }

void frmMultipleChoice::butOK_Click()
{
    // A click that arrives after the window has unloaded does nothing.
    if (Unloaded())
        return;
    logger::Procedure click(Host().ErrorEntry(), Module, "butOK_Click", kit::FollowAnswer);
    // Pending events run before the marks are read, so the list's selection includes them.
    click.Run([&] { QCoreApplication::processEvents(); });
    std::vector<bool> marks;
    click.Run([&] {
        // The form's entries are in the list's order; item data ties each back to its copy.
        for (int i = 0; i < m_list->count(); ++i)
            marks.push_back(m_list->item(i)->isSelected());
    });
    click.Run([&] { m_form.OK(marks); });
    // The window closes after `OK` has written the answers; it offers no other way to close.
    click.Run([&] { Unload(); });
}

} // namespace Kestrune
