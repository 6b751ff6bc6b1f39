/*
 * A frameless tool window drawn from a design. A window class supplies Design and its hooks, and
 * adds its labels and picture buttons in its constructor. Load runs once: it takes the design,
 * then follows a fixed recipe (icon, caption, outline mask, size and centred position, taskbar
 * rule, background and cursor, co-brand pictures, layout), with each step in its own Run of the
 * load procedure. Controls are kept in two lists, widgets by name and layout entries, and
 * ApplyLayout pairs them by index. ShowModal loads the window, shows it and spins a local event
 * loop that Unload quits, while one shared timer drives the hover pictures and the hand cursor.
 */
#include "kit/skinnedwindow.h"

#include "kit/fonts.h"
#include "kit/picturebutton.h"
#include "kit/shared.h"

#include "logger/procedure.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cmath>

namespace kit {

namespace {

// Rounds to the nearest pixel, with halves away from zero: 4530 twips at 15 per pixel is 302.
int Pixels(double twips, double twipsPerPixel)
{
    return static_cast<int>(std::lround(twips / twipsPerPixel));
}

} // namespace

SkinnedWindow::SkinnedWindow(KitHost &host, QWidget *owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint), m_host(host)
{
}

SkinnedWindow::~SkinnedWindow() = default;

QLabel *SkinnedWindow::AddLabel(const std::string &name, TwipRect rect, const LabelStyle &style,
                                const QString &designText)
{
    auto *label = new QLabel(this);
    label->setObjectName(QString::fromStdString(name));
    // Plain text: a message is shown as written, "&" and "<b>" included.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(style.wordWrap);
    label->setAlignment(style.alignment);
    label->setFont(SkinFont(style.pointSize, style.bold));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, style.colour);
    label->setPalette(palette);
    label->setText(designText);
    // Registers the label with its rectangle and point size, so every layout moves it and resets
    // its font.
    AddControl({name, ControlKind::Label, rect.left, rect.top, rect.width, rect.height, style.pointSize}, label);
    return label;
}

PictureButton *SkinnedWindow::AddHoverButton(const std::string &name, TwipRect rect, const QString &restPicture,
                                             const QString &overPicture, std::function<void()> onClick)
{
    // The first hover button creates the single timer that every hover button shares. The timer is
    // registered as tmrMain with no widget and no geometry, so layout skips it.
    if (m_hoverTimer == nullptr) {
        m_hoverTimer = new QTimer(this);
        m_hoverTimer->setInterval(HoverInterval);
        connect(m_hoverTimer, &QTimer::timeout, this, [this] { HoverTick(); });
        AddControl({"tmrMain", ControlKind::Timer, {}, {}, {}, {}, {}}, nullptr);
    }
    auto *button = new PictureButton(this, SharedPicture(restPicture), SharedPicture(overPicture), std::move(onClick));
    button->setObjectName(QString::fromStdString(name));
    AddControl({name, ControlKind::PictureButton, rect.left, rect.top, rect.width, rect.height, {}}, button);
    m_hoverButtons.push_back(button);
    return button;
}

void SkinnedWindow::AddControl(FormControl control, QWidget *widget)
{
    // Both lists grow together, so index i in m_widgets and in m_layout.controls refers to the
    // same control.
    m_widgets.emplace_back(control.name, widget);
    m_layout.controls.push_back(std::move(control));
}

QWidget *SkinnedWindow::Control(std::string_view name) const
{
    // Linear search by name; the first match wins, and an unknown name gives nullptr.
    for (const auto &[controlName, widget] : m_widgets)
        if (controlName == name)
            return widget;
    return nullptr;
}

void SkinnedWindow::Load()
{
    // Later calls do nothing, so ShowModal can call Load even when the window was loaded before.
    if (m_loaded)
        return;
    m_loaded = true;
    m_design = Design();
    // An empty module falls back to the design name for the error reports.
    if (m_design.module.empty())
        m_design.module = m_design.name;
    setObjectName(QString::fromStdString(m_design.name));
    logger::Procedure load(m_host.ErrorEntry(), m_design.module, "Form_Load", FollowAnswer);
    RunRecipe(load);
    // OnLoad runs only if the recipe did not leave the procedure.
    if (!load.Left())
        OnLoad(load);
    if (m_hoverTimer != nullptr)
        m_hoverTimer->start();
}

void SkinnedWindow::RunRecipe(logger::Procedure &load)
{
    const double factor = m_host.InterfaceDPIFactor();
    // Twips per pixel are stored before the outline and layout steps, which divide by them.
    m_twipsPerPixel = ScreenTwipsPerPixel();
    // W1, W2: the window's icon and the program's.
    load.Run([&] {
        const QIcon icon = SharedIcon("KS.ico");
        if (!icon.isNull())
            setWindowIcon(icon);
    });
    load.Run([&] { SetApplicationIcon(this); });
    // W3
    load.Run([&] {
        // A fixed caption replaces the program name plus suffix; otherwise the version window
        // reads "Kestrune Version Info.".
        setWindowTitle(QString::fromStdString(m_design.fixedCaption ? *m_design.fixedCaption
                                                                    : ProgramName() + m_design.captionSuffix));
    });
    // W4
    load.Run([&] {
        // The outline is in design units at scale 1 with no offset, so only the display factor and
        // the screen density change it.
        m_outline = CreateFormRegion(m_design.outline, static_cast<int16_t>(m_design.outline.size()), 1.0f, 1.0f, 0,
                                     0, factor, m_twipsPerPixel);
        setMask(m_outline);
    });
    // W5, W6
    load.Run([&] {
        m_layout.height = m_design.heightTwips;
        m_layout.width = m_design.widthTwips;
    });
    load.Run([&] {
        const QScreen *screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
        // Without a screen, a 1024 by 768 area is assumed.
        const QRect available = screen != nullptr ? screen->geometry() : QRect(0, 0, 1024, 768);
        // Centres the window on the whole screen in twips. For example, 1024 pixels at 15 twips
        // per pixel is 15360 twips, so a 4680-wide window gets left = (15360 - 4680) / 2 = 5340.
        m_layout.top = (available.height() * m_twipsPerPixel.y - m_layout.height) / 2;
        m_layout.left = (available.width() * m_twipsPerPixel.x - m_layout.width) / 2;
    });
    // W7
    load.Run([&] {
        switch (m_design.taskbar) {
        case TaskbarRule::Always:
            DisplayInTaskbar(this, true);
            break;
        case TaskbarRule::WhenMainHidden:
            // Gives the window a taskbar entry only if frmMain is not visible at load time.
            if (!IsFormVisible("frmMain"))
                DisplayInTaskbar(this, true);
            break;
        case TaskbarRule::Never:
            break;
        }
    });
    // W8
    load.Run([&] {
        m_background = SharedPicture(m_design.background);
        if (m_design.handCursor) {
            const QPixmap hand = SharedPicture("skin/hand.png");
            // A missing hand picture falls back to the system's pointing hand.
            m_hand = hand.isNull() ? QCursor(Qt::PointingHandCursor) : QCursor(hand, HandHotSpot.x(), HandHotSpot.y());
        }
        // The arrow stays until a hover tick finds the cursor over a button.
        setCursor(Qt::ArrowCursor);
    });
    // W9
    load.Run([&] {
        // Skin IDs are compared in upper case. A skin whose pictures the design lacks keeps the
        // default background and buttons.
        const QString skin = QString::fromStdString(m_host.InterfaceSkinID()).toUpper();
        if (skin == "OPLA001" && m_design.opla)
            ApplyCoBrand(*m_design.opla);
        else if (skin == "KVX001" && m_design.kovex)
            ApplyCoBrand(*m_design.kovex);
    });
    // W10
    load.Run([&] { PositionGraphics(); });
}

void SkinnedWindow::ApplyCoBrand(const CoBrandPictures &pictures)
{
    // An empty background path keeps the current background. Each named control that is a
    // PictureButton gets both pictures replaced, and every other name is skipped.
    if (!pictures.background.isEmpty())
        m_background = SharedPicture(pictures.background);
    for (const auto &[name, looks] : pictures.buttons)
        if (auto *button = dynamic_cast<PictureButton *>(Control(name)))
            button->SetPictures(SharedPicture(looks.first), SharedPicture(looks.second));
}

void SkinnedWindow::PositionGraphics()
{
    ScaleAndApply();
}

void SkinnedWindow::ScaleAndApply()
{
    ScaleObjects(m_host, m_layout, m_host.InterfaceDPIFactor());
    ApplyLayout();
}

void SkinnedWindow::ApplyLayout()
{
    const TwipsPerPixel tpp = m_twipsPerPixel;
    // Pictures follow the outline's scale, so they stay crisp at 1.0 and fit the window at others.
    m_pictureScale = m_host.InterfaceDPIFactor() * 15.0 / tpp.x;
    const QRect designed(Pixels(m_layout.left, tpp.x), Pixels(m_layout.top, tpp.y), Pixels(m_layout.width, tpp.x),
                         Pixels(m_layout.height, tpp.y));
    if (m_loaded && !m_placed) {
        // Placed once, at load: a larger scale than the design's can make a centred window start
        // off the screen, caption row and all. Later layouts keep where the user has moved it.
        setGeometry(QRect(PlaceInside(designed, AvailableArea(this)), designed.size()));
        m_placed = true;
    } else if (m_placed) {
        resize(designed.size());
    } else {
        // Before Load has run, the designed rectangle is used as it stands, without being kept on
        // the screen.
        setGeometry(designed);
    }
    for (size_t i = 0; i < m_layout.controls.size(); ++i) {
        const FormControl &control = m_layout.controls[i];
        QWidget *widget = m_widgets[i].second;
        if (widget == nullptr)
            continue;
        // A control lacking any of the four values keeps its current geometry.
        if (control.left && control.top && control.width && control.height)
            widget->setGeometry(Pixels(*control.left, tpp.x), Pixels(*control.top, tpp.y),
                                Pixels(*control.width, tpp.x), Pixels(*control.height, tpp.y));
        // Only controls with a stored point size get their font reset, and this happens on every
        // layout.
        if (control.fontSize) {
            QFont font = widget->font();
            font.setPointSizeF(*control.fontSize);
            widget->setFont(font);
        }
        // Picture buttons take the background's scale, so their pictures line up with it.
        if (auto *button = dynamic_cast<PictureButton *>(widget))
            button->SetPictureScale(m_pictureScale);
    }
    update();
}

void SkinnedWindow::ShowModal()
{
    Load();
    // Without a display nobody could answer it (the program is closing because the display went).
    if (m_unloaded || DisplayLost())
        return;
    // Application modal: other windows take no input while the local loop runs.
    setWindowModality(Qt::ApplicationModal);
    show();
    // Unload quits only a loop that is already set. If Unload ran during show, a loop started now
    // would never be quit.
    if (m_unloaded)
        return;
    QEventLoop loop;
    m_modalLoop = &loop;
    // Blocks here until Unload quits this loop.
    loop.exec();
    m_modalLoop = nullptr;
}

void SkinnedWindow::Unload()
{
    // Runs once; any later call returns at once.
    if (m_unloaded)
        return;
    m_unloaded = true;
    // The timer stops first, so no hover tick runs during or after the unload.
    if (m_hoverTimer != nullptr)
        m_hoverTimer->stop();
    logger::Procedure unload(m_host.ErrorEntry(), m_design.module, "Form_Unload", FollowAnswer);
    OnUnload(unload);
    // The window is hidden, not deleted; its owner decides its lifetime, as Show does with a stack
    // object.
    hide();
    if (m_modalLoop != nullptr)
        m_modalLoop->quit();
}

void SkinnedWindow::HoverTick()
{
    HoverTickAt(QCursor::pos());
}

void SkinnedWindow::HoverTickAt(QPoint globalCursor)
{
    // A hidden window skips the tick entirely, OnHoverTick included.
    if (!isVisible())
        return;
    logger::Procedure tick(m_host.ErrorEntry(), m_design.module, "tmrMain_Timer", FollowAnswer);
    OnHoverTick(tick);
    if (tick.Left())
        return;
    QWidget *under = nullptr;
    // widgetAt finds the topmost widget under the global point, so a button covered by another
    // window does not count as under the cursor.
    tick.Run([&] { under = QApplication::widgetAt(globalCursor); });
    if (tick.Left())
        return;
    bool hot = false;
    for (PictureButton *button : m_hoverButtons) {
        // At most one button can be the widget under the cursor; every other button gets
        // ShowOver(false).
        const bool over = under == button;
        button->ShowOver(over);
        hot = hot || over;
    }
    // The hand shows only over a button, and only if the design asks for it; otherwise the arrow
    // returns.
    m_handShown = hot && m_design.handCursor;
    setCursor(m_handShown ? m_hand : QCursor(Qt::ArrowCursor));
}

bool SkinnedWindow::BeginDrag(QPoint localPosition)
{
    // A press on any child, such as a label or a button, never drags; nor does a press in a window
    // whose design is not draggable.
    if (!m_design.draggable || childAt(localPosition) != nullptr)
        return false;
    // The window system carries out the move. Without a native window nothing moves, but the press
    // is still reported as taken.
    if (QWindow *window = windowHandle())
        window->startSystemMove();
    return true;
}

void SkinnedWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_background.isNull()) {
        // Without a background, the window is filled with the same beige as the HTML pages'
        // #E4D3C5.
        painter.fillRect(rect(), QColor(228, 211, 197));
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, m_pictureScale != 1.0);
    painter.scale(m_pictureScale, m_pictureScale);
    painter.drawPixmap(0, 0, m_background);
}

void SkinnedWindow::mousePressEvent(QMouseEvent *event)
{
    // A press that does not start a drag goes on to QWidget's handling.
    if (BeginDrag(event->position().toPoint()))
        event->accept();
    else
        QWidget::mousePressEvent(event);
}

void SkinnedWindow::closeEvent(QCloseEvent *event)
{
    // The system's close keystroke unloads the window like its own buttons do.
    Unload();
    event->accept();
}

} // namespace kit
