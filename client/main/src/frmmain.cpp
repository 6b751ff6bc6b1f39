/*
 * Builds a frameless skinned main window from a control table, keeping each widget under its
 * control name in m_widgets and each loaded picture under its holder name in m_holders, so that
 * MainShell can drive the window only by names through the setters below. The constructor builds
 * every control hidden and creates the shell afterwards. OnLoad then starts the two timers whose
 * ticks call the shell, and OnUnload stops them before the shell's own unload. Geometry lives in a
 * layout model: the shell or SetRect/SetWidth edit it, and ApplyLayout moves the widgets. An
 * application-wide event filter records where the pointer is for the hover lookup in
 * ControlUnderCursor, and forwards key presses and some mouse-ups to the shell's commands.
 */
#include "main/frmmain.h"

#include "main/cobrand.h"
#include "main/dataupdate.h"
#include "main/mainbrowser.h"
#include "main/maincommands.h"
#include "main/mainlayout.h"
#include "main/maintray.h"
#include "main/picturebox.h"
#include "main/placeholderpane.h"
#include "main/searchrun.h"

#include "kit/fonts.h"
#include "kit/frmerror.h"
#include "kit/startuploginhost.h"
#include "kit/tooltips.h"
#include "kit/shared.h"
#include "kit/skin.h"

#include "kit/frmabout.h"
#include "kit/skin.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace Kestrune {

namespace {

QString Name(std::string_view name)
{
    // The length is passed explicitly, so the view need not be null-terminated.
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

// Every hidden picture holder: the hover pictures, the tab pictures, the partner logos and the two
// co-brand sets.
std::vector<std::string> HolderNames()
{
    std::vector<std::string> names{"swpLogoutDefault", "swpLogoutOver", "swpTabBlank",     "swpTabGames",
                                   "swpTabDrivers",    "swpTabDownloads", "swpTabNews",   "swpLogoTarnwick",
                                   "swpLogoVelloran",  "swpLogo001",      "swpLogo002"};
    // Only rows with a default picture contribute, and each such row adds both its default and its
    // over picture; a row with an empty default adds neither.
    for (const HoverRow &row : HoverTable())
        if (!row.defaultPicture.empty()) {
            names.emplace_back(row.defaultPicture);
            names.emplace_back(row.overPicture);
        }
    // Every skin target adds two holders, one under each of its two names.
    for (const SkinTarget &target : SkinPictureTable()) {
        names.emplace_back(target.opla);
        names.emplace_back(target.kovex);
    }
    return names;
}

// A control's picture from the window's definition: a button shows its Default picture.
QString DesignPicture(std::string_view control)
{
    // The first hover row for the control with a default picture wins: a control listed with
    // default picture P loads main/P.png, and any other control loads main/<control>.png.
    for (const HoverRow &row : HoverTable())
        if (row.control == control && !row.defaultPicture.empty())
            return "main/" + Name(row.defaultPicture) + ".png";
    return "main/" + Name(control) + ".png";
}

QString WindowsText(const std::string &text)
{
    // Qt breaks lines at a bare \n, so each CRLF pair becomes a single \n.
    return QString::fromStdString(text).replace("\r\n", "\n");
}

// The picture buttons whose click calls a handler of the shell or of the part that owns it.
const std::map<std::string_view, void (*)(MainShell &)> &ClickButtons()
{
    // Built once, on the first call. The lambdas capture nothing, so they convert to plain
    // function pointers. The shell is passed in at click time, which means the table never holds
    // one.
    static const std::map<std::string_view, void (*)(MainShell &)> buttons{
        {"picLogo", [](MainShell &shell) { shell.picLogo_Click(); }},
        {"butLogin", [](MainShell &shell) { shell.Commands().butLogin_Click(); }},
        {"butPreferences", [](MainShell &shell) { shell.Commands().butPreferences_Click(); }},
        {"butAbout", [](MainShell &shell) { shell.Commands().butAbout_Click(); }},
        {"butSignUp", [](MainShell &shell) { shell.Commands().butSignUp_Click(); }},
        {"butGamesSearch", [](MainShell &shell) { shell.Search().butGamesSearch_Click(); }},
        {"butGamesRefresh", [](MainShell &shell) { shell.Search().butGamesRefresh_Click(); }},
        {"butDriversSearch", [](MainShell &shell) { shell.Search().butDriversSearch_Click(); }},
        {"butDriversRefresh", [](MainShell &shell) { shell.Search().butDriversRefresh_Click(); }},
        {"butCancel", [](MainShell &shell) { shell.Search().butCancel_Click(); }},
        {"butGetLatest", [](MainShell &shell) { shell.Update().butGetLatest_Click(); }},
        {"butKovexLink", [](MainShell &shell) { shell.butKovexLink_Click(); }},
        {"butBrowserHome", [](MainShell &shell) { shell.Browser().butBrowserHome_Click(); }},
        {"butBrowserBack", [](MainShell &shell) { shell.Browser().butBrowserBack_Click(); }},
        {"butBrowserFwd", [](MainShell &shell) { shell.Browser().butBrowserFwd_Click(); }},
        {"butBrowserRefresh", [](MainShell &shell) { shell.Browser().butBrowserRefresh_Click(); }},
        {"butBrowserDemos", [](MainShell &shell) { shell.Browser().butBrowserDemos_Click(); }},
        {"butBrowserOther", [](MainShell &shell) { shell.Browser().butBrowserOther_Click(); }},
        {"butBrowserNews", [](MainShell &shell) { shell.Browser().butBrowserNews_Click(); }},
        {"butBrowserForums", [](MainShell &shell) { shell.Browser().butBrowserForums_Click(); }},
        {"butBrowserSupported", [](MainShell &shell) { shell.Browser().butBrowserSupported_Click(); }},
        {"butBrowserAccount", [](MainShell &shell) { shell.Browser().butBrowserAccount_Click(); }},
        {"butBrowserLaunch", [](MainShell &shell) { shell.Browser().butBrowserLaunch_Click(); }},
        {"butBrowserEmail", [](MainShell &shell) { shell.Browser().butBrowserEmail_Click(); }},
    };
    return buttons;
}

} // namespace

frmMain::frmMain(const MainHosts &hosts, QWidget *owner, PaneFactory panes)
    : kit::SkinnedWindow(hosts.program.Kit(), owner), m_hosts(hosts), m_panes(std::move(panes))
{
    // A frameless window: its outline and caption come from Design.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    CreateControls();
    const QPixmap hand = kit::SharedPicture("skin/hand.png");
    // If the shared hand picture is missing, the system's pointing hand is used; otherwise the
    // picture's hot spot is HandHotSpot.
    m_hand = hand.isNull() ? QCursor(Qt::PointingHandCursor) : QCursor(hand, HandHotSpot.x(), HandHotSpot.y());
    // The shell is made after CreateControls, so the handlers connected there must not reach
    // m_shell during construction. The combo's handler checks for null; the click handlers run
    // only on user input, which comes later.
    m_shell = std::make_unique<MainShell>(hosts, *this);
    m_tmrMain = new QTimer(this);
    m_tmrMain->setInterval(TickInterval);
    // Both timers are only configured here; OnLoad starts them.
    connect(m_tmrMain, &QTimer::timeout, this, [this] { m_shell->tmrMain_Timer(); });
    m_tmrAutomation = new QTimer(this);
    m_tmrAutomation->setInterval(MainTray::AutomationInterval);
    connect(m_tmrAutomation, &QTimer::timeout, this, [this] { m_shell->Tray().tmrAutomation_Timer(); });
    // Keys at the window's own window-system window, before any control; the caption box's
    // mouse-up.
    qApp->installEventFilter(this);
}

frmMain::~frmMain()
{
    // Unloads a window that was loaded but not yet unloaded, then drops any program-wide override
    // cursor this window still holds.
    if (Loaded() && !Unloaded())
        Unload();
    SetScreenPointer(PointerDefault);
}

void frmMain::CreateControls()
{
    // Loaded apart from the holder list, because paintEvent draws this holder as the window's
    // background.
    m_holders["Background"] = kit::SharedPicture("main/Background.png");
    for (const std::string &name : HolderNames())
        m_holders[name] = kit::SharedPicture("main/" + QString::fromStdString(name) + ".png");

    // A control's container must come before it in the table: Widget finds the container in
    // m_widgets or by object name, and a null parent would make the control a top-level window.
    for (const ControlDefinition &definition : MainControlTable()) {
        QWidget *parent = definition.container.empty() ? static_cast<QWidget *>(this) : Widget(definition.container);
        QWidget *widget = nullptr;
        switch (definition.kind) {
        case kit::ControlKind::Label: {
            auto *label = new QLabel(parent);
            label->setTextFormat(Qt::PlainText);
            // Every label wraps except lblStatus.
            label->setWordWrap(definition.name != "lblStatus");
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            // The Tahoma role gets 6.75 pt and every other role 8.25 pt; only the VerdanaBold role
            // is bold.
            label->setFont(kit::SkinFont(definition.font == FontRole::Tahoma ? 6.75 : 8.25,
                                         definition.font == FontRole::VerdanaBold));
            widget = label;
            break;
        }
        case kit::ControlKind::ComboBox: {
            auto *list = new QComboBox(parent);
            list->setFont(kit::SkinFont(8.25));
            connect(list, &QComboBox::currentIndexChanged, this, [this, list](int entry) {
                // An index of -1 (an emptied list) is ignored, as is any change before the shell
                // exists. Only "cboXSLT(1)" passes 1; every other combo passes 0.
                if (entry >= 0 && m_shell)
                    m_shell->cboXSLT_Click(static_cast<int16_t>(list->objectName() == "cboXSLT(1)" ? 1 : 0));
            });
            widget = list;
            break;
        }
        case kit::ControlKind::ListBox: {
            auto *list = new QListWidget(parent);
            list->setFont(kit::SkinFont(8.25));
            list->setFrameShape(QFrame::NoFrame);
            // One line of text each: the list is laid out without measuring every entry.
            list->setUniformItemSizes(true);
            widget = list;
            break;
        }
        case kit::ControlKind::CheckBox: {
            auto *box = new QCheckBox(parent);
            // The user's clicks only: a value set in code raises the click through the shell.
            connect(box, &QCheckBox::clicked, this, [this] { m_shell->Commands().chkStartupScreen_Click(); });
            widget = box;
            break;
        }
        case kit::ControlKind::Browser: {
            // With no factory, or if the factory returns no widget or no pane, a placeholder
            // serves as both.
            PaneWidget made = m_panes ? m_panes(parent, definition.name) : PaneWidget{};
            if (made.widget == nullptr || made.pane == nullptr) {
                auto *stand = new PlaceholderPane(parent);
                made = {stand, stand};
            }
            (definition.name == "brwMain" ? m_brwMain : m_brwBrand) = made.pane;
            widget = made.widget;
            break;
        }
        case kit::ControlKind::Other: {
            // Every control of the Other kind becomes a 0–100 progress bar without text.
            auto *bar = new QProgressBar(parent);
            bar->setTextVisible(false);
            bar->setRange(0, 100);
            widget = bar;
            break;
        }
        default: {
            auto *box = new PictureBox(parent);
            box->SetPixmap(kit::SharedPicture(DesignPicture(definition.name)));
            // picTabs gets the mouse-up, the buttons named in ClickButtons get a click, and any
            // other picture box gets no handler.
            if (definition.name == "picTabs")
                box->SetMouseUp([this](int16_t button, QPointF position) {
                    const kit::TwipsPerPixel twips = kit::ScreenTwipsPerPixel();
                    // Pixel positions become twips, with a shift state of 0: at 15 twips per
                    // pixel, (10, 4) becomes (150, 60).
                    m_shell->Browser().picTabs_MouseUp(button, 0, position.x() * twips.x, position.y() * twips.y);
                });
            else if (const auto handler = ClickButtons().find(definition.name); handler != ClickButtons().end())
                box->SetClick([this, click = handler->second] { click(*m_shell); });
            widget = box;
            break;
        }
        }
        widget->setObjectName(Name(definition.name));
        // Every control starts hidden; only those shown below are visible before the shell chooses
        // a screen.
        widget->hide();
        // emplace keeps an existing entry, so for a duplicate name the first widget stays in the
        // map.
        m_widgets.emplace(definition.name, widget);
    }
    // Controls that every screen shows, or that the window shows for good.
    for (const char *shown : {"butAbout", "picTabs", "picControlBox", "mskBoxBrowser", "brwMain", "mskBoxSearchList",
                              "mskBoxSearchResults"})
        Widget(shown)->show();
    for (const char *shown : {"lblGetLatest", "lblStatus"})
        Widget(shown)->show();
    // These casts require that the table makes these controls labels.
    static_cast<QLabel *>(Widget("lblCompareType"))->setText("Searching for Games");
    static_cast<QLabel *>(Widget("lblResultsType"))->setText("Games Found");
    static_cast<QLabel *>(Widget("lblFolderCount"))->setText("Folders");
    auto *startup = static_cast<QLabel *>(Widget("lblStartupScreen"));
    startup->setText("Don't show this page on start-up");
    // It lies on the dark bottom row.
    QPalette light = startup->palette();
    light.setColor(QPalette::WindowText, QColor(0xe9, 0xee, 0xf3));
    startup->setPalette(light);

    // Stacking where shown controls overlap.
    for (const char *above : {"banGames", "banDrivers", "banDownloads", "banNews", "butKovexLink", "cboXSLT(0)",
                              "cboXSLT(1)", "butSignUp", "prgGetLatest", "prgSearching", "butBrowserRefresh",
                              "butBrowserBack", "butBrowserFwd", "butBrowserHome"})
        Widget(above)->raise();

    // The layout model, in the order of the widgets (the recipe pairs them by position).
    kit::FormLayout form = MainFormLayout();
    for (kit::FormControl &control : form.controls) {
        // Timer rows have no widget and are paired with null.
        QWidget *widget = control.kind == kit::ControlKind::Timer ? nullptr : Widget(control.name);
        AddControl(std::move(control), widget);
    }
}

QWidget *frmMain::Widget(std::string_view control) const
{
    const auto known = m_widgets.find(control);
    // The map is tried first. After that, findChild searches all descendants by object name and
    // returns null if none matches.
    return known != m_widgets.end() ? known->second : findChild<QWidget *>(Name(control));
}

kit::WindowDesign frmMain::Design()
{
    kit::WindowDesign design;
    // The window's fixed caption, outline points and size in twips, shown on the taskbar at all
    // times.
    design.name = std::string(MainModule);
    design.fixedCaption = kit::ProgramName();
    const kit::PointTable outline = MainOutline();
    design.outline.assign(outline.begin(), outline.end());
    design.widthTwips = MainWidthTwips;
    design.heightTwips = MainHeightTwips;
    design.taskbar = kit::TaskbarRule::Always;
    return design;
}

void frmMain::PositionGraphics()
{
    // The shell writes positions into the model first; ApplyLayout then moves the widgets to
    // match.
    m_shell->PositionGraphics(MutableLayout());
    ApplyLayout();
}

void frmMain::OnLoad(logger::Procedure &)
{
    // The shell's load runs before the timers start, so no tick reaches an unloaded shell;
    // OnUnload stops the timers first, in the reverse order.
    m_shell->Form_Load();
    m_tmrMain->start();
    m_tmrAutomation->start();
}

void frmMain::OnUnload(logger::Procedure &)
{
    m_tmrAutomation->stop();
    m_tmrMain->stop();
    m_shell->Form_Unload();
}

void frmMain::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPixmap &background = m_holders["Background"];
    // Without a background picture, the window is filled with a flat colour.
    if (background.isNull()) {
        painter.fillRect(rect(), QColor(228, 211, 197));
        return;
    }
    // Smoothing is used only when the picture must be scaled to a window of a different size.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, background.size() != size());
    painter.drawPixmap(rect(), background);
}

void frmMain::SetVisible(std::string_view control, bool visible)
{
    if (QWidget *widget = Widget(control))
        widget->setVisible(visible);
}

QPixmap frmMain::Picture(std::string_view name) const
{
    // Holders are searched first, then a picture box's current pixmap; if neither matches, the
    // result is a null pixmap.
    if (const auto holder = m_holders.find(name); holder != m_holders.end())
        return holder->second;
    if (auto *box = dynamic_cast<PictureBox *>(Widget(name)))
        return box->Pixmap();
    return {};
}

void frmMain::SetPicture(std::string_view target, std::string_view source)
{
    // If the source is unknown, the target is set to a null picture.
    const QPixmap picture = Picture(source);
    if (const auto holder = m_holders.find(target); holder != m_holders.end()) {
        holder->second = picture;
        // Holders are never shown directly; Background is the exception, since paintEvent draws
        // it, so changing it needs a repaint.
        if (target == "Background")
            update();
        return;
    }
    if (auto *box = dynamic_cast<PictureBox *>(Widget(target)))
        box->SetPixmap(picture);
}

void frmMain::ClearPicture(std::string_view target)
{
    // A control that is not a picture box is left as it is.
    if (auto *box = dynamic_cast<PictureBox *>(Widget(target)))
        box->SetPixmap({});
}

void frmMain::SetRect(std::string_view control, kit::TwipRect rect)
{
    // The layout has been scaled already: a rectangle set now is scaled as it is set.
    kit::FormControl *model = MutableLayout().Find(control);
    if (model == nullptr)
        return;
    // With a factor of 1.5, a width of 1000 twips is stored as 1500.
    const double factor = m_hosts.browser.InterfaceDPIFactor();
    model->height = rect.height * factor;
    model->left = rect.left * factor;
    model->top = rect.top * factor;
    model->width = rect.width * factor;
    ApplyLayout();
}

void frmMain::SetCaption(std::string_view control, const std::string &text)
{
    if (auto *label = dynamic_cast<QLabel *>(Widget(control)))
        label->setText(WindowsText(text));
}

void frmMain::SetForeColor(std::string_view control, int32_t colour)
{
    QWidget *widget = Widget(control);
    if (widget == nullptr)
        return;
    QPalette palette = widget->palette();
    // The colour is packed with red in the low byte: 0x00FF8000 gives red 0x00, green 0x80 and
    // blue 0xFF.
    palette.setColor(QPalette::WindowText, QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF));
    widget->setPalette(palette);
}

int32_t frmMain::ListIndex(std::string_view list)
{
    auto *combo = dynamic_cast<QComboBox *>(Widget(list));
    // Only combos have an index here; a list widget or an unknown name gives -1.
    return combo != nullptr ? combo->currentIndex() : -1;
}

namespace {

void ChooseRow(QListWidget &box, int32_t index)
{
    // The entry is chosen at once; the list shows it at the next turn of the loop. Showing a choice
    // lays the whole list out again, and a search adds and chooses tens of thousands of entries one
    // after the other: shown at every choice, they took 20 s instead of 2.
    {
        const QSignalBlocker quiet(box.selectionModel());
        box.selectionModel()->setCurrentIndex(box.model()->index(index, 0), QItemSelectionModel::ClearAndSelect);
    }
    constexpr const char *pending = "kstChoiceToShow";
    // If a show is already queued, this choice is covered by it: a burst of choices queues a
    // single update.
    if (box.property(pending).toBool())
        return;
    box.setProperty(pending, true);
    // Using the box as the context object means the call is dropped if the box is destroyed first.
    // The call scrolls to whatever entry is current when it runs, which is the last one chosen.
    QTimer::singleShot(0, &box, [&box, pending] {
        box.setProperty(pending, false);
        box.viewport()->update();
        if (QListWidgetItem *current = box.currentItem())
            box.scrollToItem(current);
    });
}

} // namespace

void frmMain::SetListIndex(std::string_view list, int32_t index)
{
    if (auto *combo = dynamic_cast<QComboBox *>(Widget(list)))
        combo->setCurrentIndex(index);
    else if (auto *box = dynamic_cast<QListWidget *>(Widget(list)))
        ChooseRow(*box, index);
}

void frmMain::ClearList(std::string_view list)
{
    if (auto *combo = dynamic_cast<QComboBox *>(Widget(list))) {
        // Blocked, so clearing sends no index change to the shell.
        const QSignalBlocker quiet(combo);
        combo->clear();
    } else if (auto *box = dynamic_cast<QListWidget *>(Widget(list))) {
        box->clear();
    }
}

void frmMain::SetProgressMax(std::string_view bar, int32_t maximum)
{
    if (auto *progress = dynamic_cast<QProgressBar *>(Widget(bar)))
        progress->setRange(0, std::max(maximum, 1));
}

void frmMain::SetProgressValue(std::string_view bar, int32_t value)
{
    if (auto *progress = dynamic_cast<QProgressBar *>(Widget(bar)))
        progress->setValue(std::clamp(value, progress->minimum(), progress->maximum()));
}

void frmMain::BringToFront(std::string_view control)
{
    if (QWidget *widget = Widget(control))
        widget->raise();
}

void frmMain::AddItem(std::string_view list, const std::string &text)
{
    if (auto *box = dynamic_cast<QListWidget *>(Widget(list))) {
        box->addItem(QString::fromStdString(text));
        return;
    }
    // A list gains entries without choosing one (Qt would choose its first).
    if (auto *combo = dynamic_cast<QComboBox *>(Widget(list))) {
        const QSignalBlocker quiet(combo);
        // Restores the earlier index, so an empty combo stays at -1 after its first entry.
        const int selected = combo->currentIndex();
        combo->addItem(QString::fromStdString(text));
        combo->setCurrentIndex(selected);
    }
}

bool frmMain::WindowVisible()
{
    return isVisible();
}

std::string frmMain::ControlUnderCursor()
{
    if (QApplication::activeModalWidget() != nullptr) {
        // A modal window keeps the pointer's comings and goings from this one: ask the display.
        const QWidget *under = QApplication::widgetAt(QCursor::pos());
        // Only a visible control of this window that is listed in the hover table gives a name.
        return under != nullptr && under->window() == this && under->isVisible() ? HoverControl(under) : std::string();
    }
    // The window system tells the window when the pointer enters and leaves it (another window in
    // front included) and where it moves inside it; the control there is looked up in the window's
    // own layout, again only once the pointer or a control has moved, shown or hidden since.
    if (!underMouse() || !m_pointerInside)
        return {};
    // m_under is reused until eventFilter clears m_underKnown after a move, enter, leave, show,
    // hide, resize or restacking.
    if (!m_underKnown) {
        const QWidget *under = childAt(m_pointerAt);
        m_under = under != nullptr && under->isVisible() ? HoverControl(under) : std::string();
        m_underKnown = true;
    }
    return m_under;
}

std::string frmMain::HoverControl(const QWidget *widget) const
{
    // Compares widget pointers, so only the exact widget of a hover control matches, not a child
    // inside it.
    for (const HoverRow &row : HoverTable())
        if (const auto known = m_widgets.find(row.control); known != m_widgets.end() && known->second == widget)
            return std::string(row.control);
    return {};
}

void frmMain::SetMousePointer(int16_t pointer)
{
    // The hover tick sets the pointer on every tick; only a change goes to the window system.
    if (pointer == m_pointer)
        return;
    m_pointer = pointer;
    // Any value other than hourglass or custom gives the arrow.
    switch (pointer) {
    case PointerHourglass:
        setCursor(Qt::WaitCursor);
        break;
    case PointerCustom:
        setCursor(m_hand);
        break;
    default:
        setCursor(Qt::ArrowCursor);
        break;
    }
}

void frmMain::SetScreenPointer(int16_t pointer)
{
    // The program-wide pointer is Qt's override cursor: one level, held while not the default.
    if (pointer == m_screenPointer)
        return;
    // The level held before is released before a new one is pushed, so at most one override is
    // held. An unknown value is stored as the default and pushes nothing.
    if (m_screenPointer != PointerDefault)
        QApplication::restoreOverrideCursor();
    m_screenPointer = pointer;
    if (pointer == PointerHourglass)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else if (pointer == PointerCustom)
        QApplication::setOverrideCursor(m_hand);
    else
        m_screenPointer = PointerDefault;
}

void frmMain::SetWidth(std::string_view control, int32_t twips)
{
    kit::FormControl *model = MutableLayout().Find(control);
    if (model == nullptr)
        return;
    // Only the width changes, scaled like SetRect: 2000 twips at a factor of 1.25 becomes 2500.
    model->width = twips * m_hosts.browser.InterfaceDPIFactor();
    ApplyLayout();
}

void frmMain::AddToolTip(std::string_view control, const std::string &text)
{
    if (QWidget *widget = Widget(control))
        kit::AddCustomToolTip(m_hosts.program.Kit(), widget, WindowsText(text), this);
}

void frmMain::ShowErrorWindow(const std::string &title, const std::string &message)
{
    kit::frmError::Show(m_hosts.program.Kit(), this, title, message);
}

void frmMain::ReleaseRegion()
{
    // The outline is the widget's mask, which goes with the widget.
}

void frmMain::ShowWindow(bool normal)
{
    // Only a normal show clears the minimised flag; otherwise the window keeps its state.
    if (normal)
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
}

void frmMain::HideWindow() { hide(); }

void frmMain::MinimiseWindow() { setWindowState(windowState() | Qt::WindowMinimized); }

void frmMain::BringToFront()
{
    raise();
    activateWindow();
}

void frmMain::ShowAboutWindow() { kit::frmAbout::Show(m_hosts.program.Kit(), this); }

void frmMain::ShowLoginWindow() { m_hosts.tray.Login().ShowLoginWindow(this); }

bool frmMain::Checked(std::string_view control)
{
    auto *box = dynamic_cast<QCheckBox *>(Widget(control));
    return box != nullptr && box->isChecked();
}

void frmMain::SetChecked(std::string_view control, bool checked)
{
    if (auto *box = dynamic_cast<QCheckBox *>(Widget(control)))
        box->setChecked(checked);
}

bool frmMain::event(QEvent *event)
{
    const bool handled = kit::SkinnedWindow::event(event);
    // The base class handles the event first. Activation reaches the tray only between load and
    // unload.
    if (event->type() == QEvent::WindowActivate && Loaded() && !Unloaded())
        m_shell->Tray().Form_Activate();
    return handled;
}

namespace {

// The desktop's virtual key code of a Qt key: letters and digits as they are, F1 from 112.
int16_t VirtualKey(int key)
{
    // Function keys count up from 112, so F3 gives 114. Letters and digits keep Qt's code; any
    // other key gives 0.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return int16_t(112 + (key - Qt::Key_F1));
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return int16_t(key);
    return 0;
}

int16_t ShiftState(Qt::KeyboardModifiers modifiers)
{
    // Shift is 1, Ctrl 2 and Alt 4, combined: Ctrl+Shift gives 3.
    return int16_t((modifiers & Qt::ShiftModifier ? 1 : 0) | (modifiers & Qt::ControlModifier ? 2 : 0) |
                   (modifiers & Qt::AltModifier ? 4 : 0));
}

int16_t MouseButton(Qt::MouseButton button)
{
    // Left is 1, right 2 and middle 4; any other button gives 0.
    switch (button) {
    case Qt::LeftButton:
        return 1;
    case Qt::RightButton:
        return 2;
    case Qt::MiddleButton:
        return 4;
    default:
        return 0;
    }
}

} // namespace

bool frmMain::eventFilter(QObject *watched, QEvent *event)
{
    // Where the pointer is while it is over the window, and whether the control under it may have
    // changed, for the hover tick.
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::MouseMove:
    case QEvent::Leave:
        // Only events at this window's window-system window count, so moves over child controls
        // are seen as well. A Leave, or an event that is not a pointer event, marks the pointer as
        // outside.
        if (windowHandle() != nullptr && watched == windowHandle()) {
            const auto *pointer = dynamic_cast<const QSinglePointEvent *>(event);
            m_pointerInside = event->type() != QEvent::Leave && pointer != nullptr;
            if (m_pointerInside)
                m_pointerAt = pointer->position().toPoint();
            m_underKnown = false;
        }
        break;
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::ZOrderChange:
        // Because the filter is application-wide, these events from any object mark the cached
        // control as stale.
        m_underKnown = false;
        break;
    default:
        break;
    }
    // A key reaches the window-system window once, before the focused control and its parents
    // (where it would be seen again at each step up); a dialog's keys go to its own window.
    if (event->type() == QEvent::KeyPress && windowHandle() != nullptr && watched == windowHandle()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Passed on only while key preview is on and the window is loaded. Auto-repeats and keys
        // with no virtual code are dropped, and false lets the key go on to the focused control.
        if (m_keyPreview && Loaded() && !Unloaded())
            if (const int16_t code = VirtualKey(key->key()); code != 0 && !key->isAutoRepeat())
                m_shell->Commands().Form_KeyDown(code, ShiftState(key->modifiers()));
        return false;
    }
    // This mouse-up reaches the shell whether or not the window is loaded, with its position in
    // twips as for picTabs.
    if (event->type() == QEvent::MouseButtonRelease && watched == Widget("picControlBox")) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const kit::TwipsPerPixel twips = kit::ScreenTwipsPerPixel();
        m_shell->Commands().picControlBox_MouseUp(MouseButton(mouse->button()), ShiftState(mouse->modifiers()),
                                                  float(mouse->position().x() * twips.x),
                                                  float(mouse->position().y() * twips.y));
        return false;
    }
    // The check box's text is a label of its own: a click on it toggles the box.
    if (event->type() == QEvent::MouseButtonRelease && watched == Widget("lblStartupScreen") &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && Loaded() && !Unloaded()) {
        m_shell->Commands().lblStartupScreen_Click();
        return false;
    }
    // Any other event is left to the base class's filter.
    return kit::SkinnedWindow::eventFilter(watched, event);
}

void frmMain::closeEvent(QCloseEvent *event)
{
    // The window system's close (Alt+F4 at the window manager) is the program's normal close;
    // the program's own unload closes the window outright.
    if (Unloaded() || !Loaded()) {
        kit::SkinnedWindow::closeEvent(event);
        return;
    }
    // Otherwise the window stays open and asks the tray to close the program; while the shell is
    // busy, the close is simply dropped.
    event->ignore();
    if (!m_shell->fBusy)
        m_hosts.tray.CloseApp();
}

} // namespace Kestrune
