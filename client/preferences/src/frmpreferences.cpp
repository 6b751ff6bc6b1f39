/*
 * Builds the Qt window for the preferences logic and keeps the two in step. Widgets are made from
 * the layout tables, and each one's object name is the control name the logic uses. Every user
 * action goes to the logic through Input, and Sync then copies every control record back onto its
 * widget with that widget's signals blocked. OnLoad hands the logic the window handle and the
 * unload and focus callbacks, and the destructor takes the callbacks back. A timer polls the
 * cursor and passes the name of the widget under it to the logic's timer routine.
 */
#include "preferences/frmpreferences.h"

#include "files/userfolders.h"
#include "kit/fonts.h"
#include "kit/picturebutton.h"
#include "kit/shared.h"
#include "kit/skin.h"
#include "kit/tooltips.h"
#include "logger/procedure.h"
#include "services/qtdesktop.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSignalBlocker>

#include <cmath>

namespace preferences {

namespace {

constexpr double FontSize = 8.25;
const QColor PanelColour(228, 211, 197);
const QColor EntryColour(217, 196, 180);

// A label whose click toggles its option box.
class ClickLabel : public QLabel {
public:
    ClickLabel(QWidget *parent, std::function<void()> onClick) : QLabel(parent), m_onClick(std::move(onClick)) {}

protected:
    void mousePressEvent(QMouseEvent *event) override { event->accept(); } // a label never drags
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The click fires only for a left release inside the label, so pressing and then dragging
        // off the label does nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onClick)
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

// The tab strip: a picture that reports where a mouse button was released.
class TabStrip : public kit::PictureButton {
public:
    TabStrip(QWidget *parent, std::function<void(Qt::MouseButton, QPointF)> onRelease)
        : PictureButton(parent, {}, {}, {}), m_onRelease(std::move(onRelease))
    {
    }

protected:
    // Every button's release is passed on; TabStripMouseUp decides what it means.
    void mouseReleaseEvent(QMouseEvent *event) override { m_onRelease(event->button(), event->position()); }

private:
    std::function<void(Qt::MouseButton, QPointF)> m_onRelease;
};

void Colour(QWidget *widget, QPalette::ColorRole role, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

// A worked case: 0x0000FF gives red 255, green 0, blue 0.
QColor FromColourValue(uint32_t value)
{
    // A stored colour value holds red in its low byte, then green and blue.
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

} // namespace

frmPreferences::frmPreferences(kit::KitHost &host, Preferences &logic, QWidget *owner)
    : SkinnedWindow(host, owner), m_logic(logic)
{
    Build();
    m_hover.setInterval(HoverInterval);
    // The timer is set up here but started only at the end of OnLoad.
    connect(&m_hover, &QTimer::timeout, this, [this] { HoverAt(QCursor::pos()); });
}

frmPreferences::~frmPreferences()
{
    // The logic outlives the window, so these callbacks are cleared to keep it from calling into a
    // destroyed window.
    m_logic.unloadWindow = nullptr;
    m_logic.setFocus = nullptr;
}

QString frmPreferences::PicturePath(std::string_view store)
{
    return "preferences/" + QString::fromUtf8(store.data(), qsizetype(store.size())) + ".png";
}

void frmPreferences::Build()
{
    // The status strip's cover lies under the Apply and Close buttons.
    for (const LayoutRow &row : FixedControls())
        if (row.container.empty())
            MakeWidget(row, this);
    // Control looks the container up among widgets already made, so each container must come
    // before its contents; fixed rows inside containers are made after the layout for that reason.
    for (const LayoutRow &row : LayoutTable()) {
        QWidget *parent = row.container.empty() ? this : Control(row.container);
        MakeWidget(row, parent);
    }
    for (const LayoutRow &row : FixedControls())
        if (!row.container.empty())
            MakeWidget(row, Control(row.container));
    // The timer and the folder browser have no widget and are registered by name only.
    AddControl({"tmrMain", kit::ControlKind::Timer, {}, {}, {}, {}, {}}, nullptr);
    AddControl({"BrowseFF1", kit::ControlKind::BrowseFF, {}, {}, {}, {}, {}}, nullptr);
}

QWidget *frmPreferences::MakeWidget(const LayoutRow &row, QWidget *parent)
{
    const std::string name(row.name);
    QWidget *widget = nullptr;
    kit::ControlKind kind = kit::ControlKind::Other;
    std::optional<double> fontSize;
    switch (row.kind) {
    case Kind::CheckBox: {
        auto *box = new QCheckBox(parent);
        // name is captured by value because the connection outlives this call.
        connect(box, &QCheckBox::clicked, this, [this, name] { Input([&] { m_logic.BoxClicked(name); }); });
        widget = box;
        kind = kit::ControlKind::CheckBox;
        fontSize = FontSize;
        break;
    }
    case Kind::Label: {
        auto *label = new ClickLabel(parent, [this, name] { Input([&] { m_logic.LabelClick(name); }); });
        label->setTextFormat(Qt::PlainText);
        // Only the two-line labels wrap; the others clip at their edge as designed.
        label->setWordWrap(row.height && *row.height > 300);
        widget = label;
        kind = kit::ControlKind::Label;
        fontSize = FontSize;
        break;
    }
    case Kind::TextBox: {
        // The patch folder and the search information get multi-line edits; every other text box
        // is a single line, and only the information box is read-only.
        if (name == "txtGeneralPatch" || name == "txtSearchInfo") {
            auto *edit = new QPlainTextEdit(parent);
            edit->setFrameShape(QFrame::NoFrame);
            edit->setReadOnly(name == "txtSearchInfo");
            edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            if (name == "txtSearchInfo")
                edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            edit->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            connect(edit, &QPlainTextEdit::textChanged, this, [this, name, edit] {
                // textChanged also fires when Sync sets the text, so m_syncing drops those calls
                // and only typing reaches the logic.
                if (!m_syncing)
                    Input([&] { m_logic.TextTyped(name, edit->toPlainText().toStdString()); });
            });
            widget = edit;
        } else {
            auto *edit = new QLineEdit(parent);
            // textEdited fires only for the user's edits, not for setText, so this box needs no
            // sync check.
            connect(edit, &QLineEdit::textEdited, this,
                    [this, name](const QString &text) { Input([&] { m_logic.TextTyped(name, text.toStdString()); }); });
            edit->installEventFilter(this);
            widget = edit;
        }
        // Only the period and AntiVirus path boxes use the entry colour; the path box also uses
        // the smaller 6.75 font.
        const bool entry = name == "txtAutoUpdatePeriod" || name == "txtPluginsAVToolPath";
        Colour(widget, QPalette::Base, entry ? EntryColour : PanelColour);
        kind = kit::ControlKind::TextBox;
        fontSize = name == "txtPluginsAVToolPath" ? 6.75 : FontSize;
        break;
    }
    case Kind::List: {
        auto *list = new QListWidget(parent);
        Colour(list, QPalette::Base, PanelColour);
        connect(list, &QListWidget::currentRowChanged, this, [this](int row) {
            // Sync's setCurrentRow also raises this signal, so m_syncing keeps it from being
            // reported as a selection.
            if (!m_syncing)
                Input([&] { m_logic.lstSearchInclude_Select(row); });
        });
        list->installEventFilter(this);
        widget = list;
        kind = kit::ControlKind::ListBox;
        fontSize = FontSize;
        break;
    }
    case Kind::Combo: {
        auto *combo = new QComboBox(parent);
        Colour(combo, QPalette::Base, EntryColour);
        // activated fires only when the user picks an entry, not when Sync sets the index.
        connect(combo, &QComboBox::activated, this,
                [this](int index) { Input([&] { m_logic.cboAutoUpdatePeriodUnits_Choose(index); }); });
        combo->installEventFilter(this);
        widget = combo;
        kind = kit::ControlKind::ComboBox;
        fontSize = FontSize;
        break;
    }
    case Kind::Frame: {
        auto *frame = new QGroupBox("System Tray", parent);
        widget = frame;
        kind = kit::ControlKind::Frame;
        fontSize = FontSize;
        break;
    }
    case Kind::Picture:
        // The tab strip reports releases; other pictures are inert buttons with no pictures until
        // Sync loads one.
        if (name == "picTabs")
            widget = new TabStrip(parent, [this](Qt::MouseButton button, QPointF at) { TabStripMouseUp(button, at); });
        else
            widget = new kit::PictureButton(parent, {}, {}, {});
        kind = kit::ControlKind::Picture;
        break;
    case Kind::PictureButton: {
        std::string pictures;
        // The loop does not stop at a match, so the last entry with this name wins; pictures "X"
        // loads swpXDefault and swpXOver from the preferences folder.
        for (const ButtonRow &button : PictureButtons())
            if (button.name == row.name)
                pictures = std::string(button.pictures);
        widget = new kit::PictureButton(parent, kit::SharedPicture(PicturePath("swp" + pictures + "Default")),
                                        kit::SharedPicture(PicturePath("swp" + pictures + "Over")),
                                        [this, name] { Input([&] { m_logic.ClickButton(name); }); });
        kind = kit::ControlKind::PictureButton;
        break;
    }
    }
    // HoverAt and eventFilter read this object name back, so it must equal the control's name.
    widget->setObjectName(QString::fromStdString(name));
    if (fontSize)
        widget->setFont(kit::SkinFont(*fontSize));
    AddControl({name, kind, row.left, row.top, row.width, row.height, fontSize}, widget);
    return widget;
}

kit::WindowDesign frmPreferences::Design()
{
    kit::WindowDesign design;
    design.name = "frmPreferences";
    design.captionSuffix = " Preferences";
    design.outline.assign(OutlinePoints().begin(), OutlinePoints().end());
    design.widthTwips = WindowWidthTwips;
    design.heightTwips = WindowHeightTwips;
    design.taskbar = kit::TaskbarRule::WhenMainHidden;
    design.background = PicturePath("background");
    return design;
}

// Writes each layout row's position onto the form layout before the base class places the widgets;
// a height is written only when the row gives one, so otherwise the existing height stays.
void frmPreferences::PositionGraphics()
{
    kit::FormLayout &layout = MutableLayout();
    for (const LayoutRow &row : LayoutTable()) {
        kit::FormControl *control = layout.Find(row.name);
        if (control == nullptr)
            continue;
        if (row.height)
            control->height = row.height;
        control->left = row.left;
        control->top = row.top;
        control->width = row.width;
    }
    SkinnedWindow::PositionGraphics();
    // The drop-down list takes the height its font gives it.
    const kit::TwipsPerPixel tpp = kit::ScreenTwipsPerPixel();
    // After the base placement the combo takes its size hint's height, and twips become pixels by
    // dividing, e.g. a left of 1500 twips at 15 twips per pixel is 100 pixels.
    if (const kit::FormControl *control = layout.Find("cboAutoUpdatePeriodUnits"))
        if (QWidget *combo = Control("cboAutoUpdatePeriodUnits"))
            combo->setGeometry(int(std::lround(*control->left / tpp.x)), int(std::lround(*control->top / tpp.y)),
                               int(std::lround(*control->width / tpp.x)), combo->sizeHint().height());
}

void frmPreferences::OnLoad(logger::Procedure &load)
{
    load.Run([&] {
        const QPixmap hand = kit::SharedPicture("skin/hand.png");
        // Without the skin's hand picture, the system pointing hand is used instead.
        m_hand = hand.isNull() ? QCursor(Qt::PointingHandCursor) : QCursor(hand, HandHotSpot.x(), HandHotSpot.y());
    });
    load.Run([&] {
        // The handle and callbacks are in place before Form_Load runs, Sync then shows what
        // Form_Load set, and the hover timer starts last.
        m_logic.hWnd = Kestrune::HandleOf(this);
        m_logic.unloadWindow = [this] { Unload(); };
        m_logic.setFocus = [this](std::string_view name) {
            if (QWidget *widget = Control(name))
                widget->setFocus();
        };
    });
    load.Run([&] {
        for (const auto &[name, text] : m_logic.Tooltips())
            kit::AddCustomToolTip(Host(), Control(name), QString::fromStdString(text), this);
    });
    load.Run([&] { m_logic.Form_Load(); });
    load.Run([&] { Sync(); });
    m_hover.start();
}

void frmPreferences::OnUnload(logger::Procedure &)
{
    m_hover.stop();
    // A zero handle tells the logic that no window is attached any more.
    m_logic.hWnd = 0;
}

void frmPreferences::Input(const std::function<void()> &action)
{
    // Input arriving during Sync is dropped, so widget updates cannot loop back as user actions.
    if (m_syncing)
        return;
    action();
    // No Sync runs when the action unloaded the window, as Close can.
    if (!Unloaded())
        Sync();
}

void frmPreferences::Sync()
{
    m_syncing = true;
    for (const auto &[name, c] : m_logic.Ctl().All()) {
        QWidget *widget = Control(name);
        // Records without a widget, such as the timer, are skipped.
        if (widget == nullptr)
            continue;
        // The blocker holds for one widget at a time, so setting a check, text or row here does
        // not call back into the logic.
        const QSignalBlocker block(widget);
        // Visibility is compared against the parent, so a widget under a hidden panel is not shown
        // again on every pass.
        if (widget->isVisibleTo(widget->parentWidget()) != c.visible)
            widget->setVisible(c.visible);
        widget->setEnabled(c.enabled);
        const QString text = QString::fromStdString(c.text);
        if (auto *box = qobject_cast<QCheckBox *>(widget)) {
            box->setChecked(c.value != 0);
        } else if (auto *label = qobject_cast<QLabel *>(widget)) {
            if (label->text() != text)
                label->setText(text);
            Colour(label, QPalette::WindowText, FromColourValue(c.colour));
        } else if (auto *line = qobject_cast<QLineEdit *>(widget)) {
            if (line->text() != text)
                line->setText(text);
            line->setFrame(c.border);
        } else if (auto *edit = qobject_cast<QPlainTextEdit *>(widget)) {
            QString shown = text;
            // Stored "\r\n" breaks become "\n" before comparing, so unchanged text is not
            // rewritten on each pass.
            shown.replace("\r\n", "\n");
            if (edit->toPlainText() != shown)
                edit->setPlainText(shown);
        } else if (auto *list = qobject_cast<QListWidget *>(widget)) {
            // The search keeps drive-form folders; the user sees the Linux folders they are.
            QStringList rows;
            // Rows are shown as local paths, and the list is rebuilt only when what would be shown
            // differs from what is shown.
            for (const std::string &row : c.rows)
                rows << QString::fromStdString(files::LocalPath(row));
            QStringList shown;
            for (int i = 0; i < list->count(); ++i)
                shown << list->item(i)->text();
            if (rows != shown) {
                list->clear();
                list->addItems(rows);
            }
            list->setCurrentRow(c.listIndex);
        } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
            // The combo is refilled only when its number of entries differs from the record's.
            if (combo->count() != int(c.rows.size())) {
                combo->clear();
                for (const std::string &row : c.rows)
                    combo->addItem(QString::fromStdString(row));
            }
            combo->setCurrentIndex(c.listIndex);
        } else if (auto *picture = dynamic_cast<kit::PictureButton *>(widget)) {
            // For picture buttons a name ending in "Over" shows the hover picture and an empty
            // name leaves the state alone; other pictures are reloaded only when their name
            // changes, cached per widget.
            if (c.kind == Kind::PictureButton) {
                if (!c.picture.empty())
                    picture->ShowOver(c.picture.ends_with("Over"));
            } else if (m_shownPicture[widget] != c.picture) {
                m_shownPicture[widget] = c.picture;
                const QPixmap pixmap = c.picture.empty() ? QPixmap() : kit::SharedPicture(PicturePath(c.picture));
                picture->SetPictures(pixmap, pixmap);
            }
        }
    }
    setCursor(m_logic.MousePointer == PointerHand ? m_hand : QCursor(Qt::ArrowCursor));
    m_syncing = false;
}

void frmPreferences::HoverAt(QPoint globalCursor)
{
    std::string under;
    // Only widgets of this window count; over anything else the logic receives an empty name.
    if (QWidget *widget = QApplication::widgetAt(globalCursor); widget != nullptr && widget->window() == this)
        under = widget->objectName().toStdString();
    m_logic.tmrMain_Timer(isVisible(), under);
    Sync();
}

void frmPreferences::TabStripMouseUp(Qt::MouseButton button, QPointF position)
{
    const kit::TwipsPerPixel tpp = kit::ScreenTwipsPerPixel();
    // Left, right and middle become 1, 2 and 4, any other button 0, and the position is sent in
    // twips, e.g. 10 pixels at 15 twips per pixel is 150.
    const int16_t code = button == Qt::LeftButton ? 1 : button == Qt::RightButton ? 2 : button == Qt::MiddleButton ? 4 : 0;
    Input([&] { m_logic.picTabs_MouseUp(code, 0, position.x() * tpp.x, position.y() * tpp.y); });
}

bool frmPreferences::eventFilter(QObject *watched, QEvent *event)
{
    const std::string name = watched->objectName().toStdString();
    if (event->type() == QEvent::KeyPress && name == "lstSearchInclude") {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Delete) {
            // Shifting the Qt modifiers right by 25 puts Shift, Ctrl and Alt on 1, 2 and 4, so
            // Shift+Delete passes 1.
            Input([&] { m_logic.lstSearchInclude_KeyDown(46, int16_t(key->modifiers() >> 25)); });
            // Returning true consumes the key, so the list does not also handle the Delete.
            return true;
        }
    }
    // Validation runs on focus loss only for real focus changes, not for ones caused by a Sync,
    // and the period box is checked only while the window is loaded.
    if (event->type() == QEvent::FocusOut && !m_syncing) {
        if (name == "txtAutoUpdatePeriod" && !Unloaded()) {
            bool cancel = false;
            Input([&] { cancel = m_logic.txtAutoUpdatePeriod_Validate(); });
            // A refusal puts the focus back on the next event-loop turn, after the focus change
            // under way has finished.
            if (cancel)
                QTimer::singleShot(0, this, [this] {
                    if (QWidget *box = Control("txtAutoUpdatePeriod"))
                        box->setFocus();
                });
        } else if (name == "cboAutoUpdatePeriodUnits") {
            Input([&] { m_logic.cboAutoUpdatePeriodUnits_Validate(); });
        }
    }
    // Every event, including those handled above, still goes on to the base window's filter.
    return SkinnedWindow::eventFilter(watched, event);
}

} // namespace preferences
