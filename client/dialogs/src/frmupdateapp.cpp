/*
 * Builds the skinned dialog that says a game copy has changed and asks how later changes should be
 * handled; its wording and which parts show come from the UpdateAppForm held in m_form. The
 * constructor lays out two step labels, a framed group of five options and a hover OK button, all
 * placed in twips. It hooks m_form's onDisplay to Show, so every mode m_form displays repaints the
 * window. OnLoad ticks the first option before starting m_form. Each OK click asks m_form whether
 * to move on to its next mode or to unload the window.
 */
#include "dialogs/frmupdateapp.h"

#include "kit/fonts.h"
#include "kit/shared.h"

#include "logger/procedure.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>

#include <cmath>

namespace Kestrune {

namespace {

constexpr std::string_view Module = "frmUpdateApp";
const QColor Beige(228, 211, 197);

// Sets both the Window and Button roles to the beige; without setAutoFillBackground the Window
// colour would not be painted behind the widget.
void PaintBeige(QWidget *widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, Beige);
    palette.setColor(QPalette::Button, Beige);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

struct OptionDesign {
    const char *text;
    // Position and size in twips, in the order left, top, width, height, as the constructor hands
    // them to AddControl.
    kit::TwipRect rect;
};

// A row's position is the index its option reports when clicked, so reordering rows changes which
// choice a caption makes; the 375-twip rows are the ones whose captions wrap.
constexpr OptionDesign Options[] = {
    {"Always ask before saving changes", {120, 345, 3255, 255}},
    {"Don't ask about this copy again", {120, 720, 3135, 255}},
    {"Don't ask about any copies of this game again", {120, 1080, 3015, 375}},
    {"Don't ask about any game on this PC again", {120, 1560, 3015, 375}},
    {"Don't ask about any update again", {120, 2040, 3255, 255}},
};

// An option whose caption wraps onto a second line, as the taller ones need; a click anywhere on it
// chooses it.
class WrappingOption final : public QRadioButton {
public:
    // The radio button's own text stays empty and a child label draws the caption, so the text is
    // also set as the accessible name; the label ignores the mouse so presses fall through to the
    // button.
    WrappingOption(const QString &text, QWidget *parent) : QRadioButton(parent), m_caption(new QLabel(text, this))
    {
        setAccessibleName(text);
        m_caption->setWordWrap(true);
        m_caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QString Caption() const { return m_caption->text(); }

protected:
    // Accepts a press anywhere in the widget, including over the label, not only on the indicator.
    bool hitButton(const QPoint &position) const override { return rect().contains(position); }
    // Keeps the label beside the indicator: it starts at the indicator width plus a 6-pixel gap
    // and takes the rest of the width and the full height, so a 20-pixel indicator in a 200-pixel
    // button gives the label x 26 and width 174.
    void resizeEvent(QResizeEvent *event) override
    {
        QRadioButton::resizeEvent(event);
        const int x = style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, this) + 6;
        m_caption->setGeometry(x, 0, width() - x, height());
    }

private:
    QLabel *m_caption;
};

} // namespace

frmUpdateApp::frmUpdateApp(kit::KitHost &host, QWidget *owner, xml::Document &results, xml::Node application)
    : SkinnedWindow(host, owner), m_form(host.ErrorEntry(), results, std::move(application), kit::ProgramName())
{
    // Wider than designed, about the same centre: the bold title in our font needs the room.
    AddLabel("lblTitle", {855, 310, 3000, 315}, {12, true, Qt::AlignHCenter | Qt::AlignTop, Qt::black, false},
             "Game Changed!");
    m_step1 = AddLabel("lblStep1", {810, 1500, 3255, 1440}, {8.25, false, Qt::AlignLeft | Qt::AlignTop, Qt::black, true});
    m_step2 = AddLabel("lblStep2", {810, 700, 3255, 1440}, {8.25, false, Qt::AlignLeft | Qt::AlignTop, Qt::black, true});
    m_options = new QGroupBox("What next?", this);
    m_options->setObjectName("fraOptions");
    m_options->setFont(kit::SkinFont(8.25));
    PaintBeige(m_options);
    AddControl({"fraOptions", kit::ControlKind::Frame, 600, 1125, 3495, 2415, 8.25}, m_options);
    // Each lambda captures i by value, so every option reports its own row; the same value names
    // the control optSettings(i).
    for (int16_t i = 0; i < int16_t(std::size(Options)); ++i) {
        auto *option = new WrappingOption(QString::fromUtf8(Options[i].text), m_options);
        option->setObjectName(QString("optSettings(%1)").arg(i));
        option->setFont(kit::SkinFont(8.25));
        PaintBeige(option);
        const auto &r = Options[i].rect;
        AddControl({"optSettings(" + std::to_string(i) + ")", kit::ControlKind::OptionButton, r.left, r.top, r.width,
                    r.height, 8.25},
                   option);
        connect(option, &QRadioButton::clicked, this, [this, i] { optSettings_Click(i); });
        m_optSettings.push_back(option);
    }
    // At rest the button shows swpOKOver's picture, under the cursor swpOKDefault's.
    AddHoverButton("butOK", {2040, 3600, 810, 210}, "dialogs/ok.png", "dialogs/ok-over.png", [this] { butOK_Click(); });
    for (QLabel *label : {m_step1, m_step2})
        PaintBeige(label);
    // Hooked last, once every control exists, because Show touches both labels, the group box and
    // butOK.
    m_form.onDisplay = [this](const UpdateAppView &view) { Show(view); };
}

const std::vector<QPoint> &frmUpdateApp::Points()
{
    static const std::vector<QPoint> points{{6, 4}, {307, 4}, {310, 7}, {310, 287}, {306, 291}, {7, 291}, {3, 287}, {3, 7}};
    return points;
}

int16_t frmUpdateApp::GP0X(int16_t n) const { return kit::GP0X(Points(), n); }
int16_t frmUpdateApp::GP0Y(int16_t n) const { return kit::GP0Y(Points(), n); }

kit::WindowDesign frmUpdateApp::Design()
{
    kit::WindowDesign design;
    design.name = "frmUpdateApp";
    design.outline = Points();
    design.widthTwips = 4668;
    design.heightTwips = 4368;
    design.background = "dialogs/updateapp.png";
    return design;
}

void frmUpdateApp::OnLoad(logger::Procedure &load)
{
    // Ticks the first option to match the choice Start gives m_form, then starts it, which shows
    // the first mode through onDisplay.
    load.Run([&] { m_optSettings.front()->setChecked(true); }, [&] { m_form.Start(); });
}

void frmUpdateApp::Show(const UpdateAppView &view)
{
    m_step1->setText(QString::fromStdString(view.lblStep1));
    m_step2->setText(QString::fromStdString(view.lblStep2));
    if (view.lblStep2Tall) {
        // 2880 twips as they stand: the display factor is not applied to this height.
        if (kit::FormControl *control = MutableLayout().Find("lblStep2"))
            control->height = 2880;
        // The layout entry is changed so that a later relayout keeps the tall height, and the
        // widget is resized at once using the vertical screen factor, so at 15 twips per pixel it
        // becomes 192 pixels high.
        QRect geometry = m_step2->geometry();
        geometry.setHeight(int(std::lround(2880 / kit::ScreenTwipsPerPixel().y)));
        m_step2->setGeometry(geometry);
    }
    m_step1->setVisible(view.lblStep1Visible);
    m_step2->setVisible(view.lblStep2Visible);
    m_options->setVisible(view.fraOptionsVisible);
    Control("butOK")->setVisible(view.butOKVisible);
}

void frmUpdateApp::optSettings_Click(int16_t index)
{
    logger::Procedure(Host().ErrorEntry(), Module, "optSettings_Click", kit::FollowAnswer).Run([&] {
        m_form.optSettings_Click(index);
    });
}

void frmUpdateApp::butOK_Click()
{
    // A click that arrives after the window has unloaded does nothing.
    if (Unloaded())
        return;
    logger::Procedure click(Host().ErrorEntry(), Module, "butOK_Click", kit::FollowAnswer);
    // Pending events run before m_form.OK; OK returns true only from its last step, and only then
    // is the window unloaded.
    click.Run([&] { QCoreApplication::processEvents(); });
    bool close = false;
    click.Run([&] { close = m_form.OK(); });
    if (close)
        click.Run([&] { Unload(); });
}

} // namespace Kestrune
