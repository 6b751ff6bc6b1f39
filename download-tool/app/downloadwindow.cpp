/*
 * Builds the download window from plain Qt widgets and the pictures of artwork.cpp. Each control
 * comes from DownloadWindowLayout, with its twips turned into pixels by Pixels. As a DownloadView,
 * the window takes texts and progress from DownloadSession and hands clicks, Escape, the title-bar
 * zones and system closes back to it. A 50 ms timer re-chooses the button pictures from where the
 * pointer is. Close sets m_closing before anything else, so that closeEvent lets the window go;
 * any other close is turned into the session's CloseZone.
 */
#include "downloadwindow.h"

#include "artwork.h"
#include "ksdownload/downloadsession.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QRegion>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cmath>
#include <functional>

namespace ksdownload {

// A picture that answers clicks and mouse releases; it shows whatever picture it is given.
class PictureButton : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> clicked;
    // The button codes are LeftButton for the left button, 2 for the right and 4 for any other
    // button. The callback runs on every release, even outside the picture.
    std::function<void(int button, QPoint at)> released;

protected:
    // Accepting the press keeps the mouse grabbed by this label, so the release comes back to it
    // and does not start the window's drag.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        const int button = event->button() == Qt::LeftButton ? LeftButton : event->button() == Qt::RightButton ? 2 : 4;
        if (released)
            released(button, event->position().toPoint());
        // A click counts only for the left button, and only when it is released inside the
        // picture. Releasing after dragging off the picture cancels it.
        if (clicked && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            clicked();
    }
};

// A value against a maximum: red on sand, with a sunken border.
class ProgressBar : public QWidget {
public:
    using QWidget::QWidget;
    void SetMaximum(int64_t maximum)
    {
        m_maximum = maximum;
        update();
    }
    void SetValue(int64_t value)
    {
        m_value = value;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(228, 211, 197));
        // A maximum of zero or less, or a value of zero or less, leaves only the sand colour,
        // which avoids dividing by zero. The fraction is capped at 1. For example, 400 of 1000 on
        // a 202 px bar fills lround(200 x 0.4) = 80 px.
        if (m_maximum > 0 && m_value > 0) {
            const double part = std::min(1.0, static_cast<double>(m_value) / static_cast<double>(m_maximum));
            p.fillRect(QRect(1, 1, static_cast<int>(std::lround((width() - 2) * part)), height() - 2),
                       QColor(255, 0, 0));
        }
        // The darker top and left edges against the white bottom and right edges make the border
        // look sunken.
        p.setPen(QColor(120, 90, 80));
        p.drawLine(0, 0, width() - 1, 0);
        p.drawLine(0, 0, 0, height() - 1);
        p.setPen(Qt::white);
        p.drawLine(0, height() - 1, width() - 1, height() - 1);
        p.drawLine(width() - 1, 0, width() - 1, height() - 1);
    }

private:
    int64_t m_maximum = 0;
    int64_t m_value = 0;
};

namespace {

DownloadView::Label LabelOf(Control control)
{
    switch (control) {
    case Control::StatusTitle: return DownloadView::Label::StatusTitle;
    case Control::Source: return DownloadView::Label::Source;
    case Control::Destination: return DownloadView::Label::Destination;
    case Control::Time: return DownloadView::Label::Time;
    // Every other control maps to Rate. The constructor stores only non-title labels and
    // StatusTitle, so a title other than StatusTitle never reaches this mapping.
    default: return DownloadView::Label::Rate;
    }
}

} // namespace

DownloadWindow::DownloadWindow(DownloadSession &session, double factor, const std::string &skinID)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Window), m_session(session), m_factor(factor),
      m_skin(SkinOf(skinID)), m_background(art::Background(m_skin))
{
    setWindowIcon(art::Icon());
    setWindowTitle("Kestrune Downloader");
    // This fixes the window's size. For example, at factor 0.8 a width of 1500 twips becomes 1500
    // / 15 x 0.8 = 80 px.
    setFixedSize(Pixels(WindowWidthTwips), Pixels(WindowHeightTwips));
    QPolygon outline;
    // The outline points are scaled by the display factor and rounded, then used as a mask. Clicks
    // and drawing outside the polygon do not reach the window.
    for (int16_t i = 0; i < OutlinePointCount; ++i)
        outline << QPoint(static_cast<int>(std::nearbyint(GP0X(i) * m_factor)),
                          static_cast<int>(std::nearbyint(GP0Y(i) * m_factor)));
    setMask(QRegion(outline, Qt::OddEvenFill));
    // The window is centred on the primary screen, if there is one; otherwise it stays where Qt
    // puts it.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());

    // Titles and values use the same face and size here, scaled with the display factor. The
    // window's own font is the value font, which is the one TextWidth measures in.
    QFont titleFont("DejaVu Sans");
    titleFont.setPointSizeF(8.25 * m_factor);
    QFont valueFont("DejaVu Sans");
    valueFont.setPointSizeF(8.25 * m_factor);
    setFont(valueFont);
    for (const ControlLayout &c : DownloadWindowLayout()) {
        const QRect place(Pixels(c.place.left), Pixels(c.place.top), Pixels(c.place.width), Pixels(c.place.height));
        QWidget *made = nullptr;
        switch (c.control) {
        case Control::ProgressBar: made = m_progress = new ProgressBar(this); break;
        case Control::Cancel:
            made = m_cancel = new PictureButton(this);
            m_cancel->clicked = [this] { m_session.butCancel_Click(); };
            break;
        case Control::Pause:
            made = m_pause = new PictureButton(this);
            m_pause->clicked = [this] { m_session.butPause_Click(); };
            break;
        case Control::TitleBarControl:
            made = m_control = new PictureButton(this);
            m_control->setPixmap(art::TitleBarControl(m_skin));
            m_control->setScaledContents(true);
            // The title-bar control acts on release, not on click, because the shell's
            // TitleBarControlAction decides from the button and the position.
            m_control->released = [this](int button, QPoint at) {
                // The zones are in twips at the design scale.
                const auto twips = [this](int px) { return static_cast<int>(std::lround(px * 15 / m_factor)); };
                switch (TitleBarControlAction(button, twips(at.x()), twips(at.y()))) {
                case TitleBarAction::Minimise: Minimise(); break;
                case TitleBarAction::Close: m_session.CloseZone(); break;
                case TitleBarAction::None: break;
                }
            };
            break;
        default: {
            auto *label = new QLabel(QString::fromStdString(std::string(c.designText)), this);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            // Only a label at least 420 twips tall wraps its text. That is 28 px at factor 1.
            label->setWordWrap(c.place.height >= 420); // the two-line labels
            label->setFont(c.titleStyle ? titleFont : valueFont);
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, c.titleStyle ? QColor(102, 0, 0) : QColor(Qt::black));
            label->setPalette(palette);
            label->setAttribute(Qt::WA_TranslucentBackground);
            // Only the labels that the session writes to are kept; fixed titles other than
            // StatusTitle keep their design text.
            if (!c.titleStyle || c.control == Control::StatusTitle)
                m_labels[LabelOf(c.control)] = label;
            made = label;
        }
        }
        // Every case sets made, so each control gets its place from the layout.
        made->setGeometry(place);
    }
    // This relies on the layout holding a Cancel and a Pause control, whose pointers are set in
    // the loop above.
    m_cancel->setScaledContents(true);
    m_pause->setScaledContents(true);
    m_hover = new QTimer(this);
    m_hover->setInterval(50);
    connect(m_hover, &QTimer::timeout, this, [this] { Hover(); });
    m_hover->start();
    // The first call gives the buttons their pictures before the timer's first tick, 50 ms later.
    Hover();
}

DownloadWindow::~DownloadWindow() = default;

int DownloadWindow::Pixels(int twips) const { return static_cast<int>(std::lround(twips / 15.0 * m_factor)); }

void DownloadWindow::Hover()
{
    const QPoint pointer = QCursor::pos();
    // A hidden window reports no hover, so the default pictures and the arrow cursor stay.
    const auto over = [&](QWidget *w) { return isVisible() && w->rect().contains(w->mapFromGlobal(pointer)); };
    const bool overCancel = over(m_cancel);
    const bool overPause = over(m_pause);
    m_cancel->setPixmap(art::Button(CancelPicture(overCancel)));
    // The pause button shows the resume picture while the session reports Paused. It is rebuilt on
    // every tick.
    m_pause->setPixmap(art::Button(PausePicture(overPause, m_session.Paused())));
    const bool hot = overCancel || overPause || over(m_control);
    setCursor(hot ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void DownloadWindow::SetCaption(const std::string &text) { setWindowTitle(QString::fromStdString(text)); }

void DownloadWindow::SetLabel(Label label, const std::string &text)
{
    // std::map::at throws std::out_of_range for a label the constructor did not store.
    m_labels.at(label)->setText(QString::fromStdString(text));
}

int DownloadWindow::LabelWidth(Label label) const { return m_labels.at(label)->width(); }

int DownloadWindow::TextWidth(const std::string &text) const
{
    return fontMetrics().horizontalAdvance(QString::fromStdString(text));
}

void DownloadWindow::SetProgressMaximum(int64_t maximum) { m_progress->SetMaximum(maximum); }
void DownloadWindow::SetProgressValue(int64_t value) { m_progress->SetValue(value); }
void DownloadWindow::Show() { show(); }
void DownloadWindow::Minimise() { showMinimized(); }

void DownloadWindow::Close()
{
    // m_closing must be set before hide and quit, so that any close event this causes is accepted
    // instead of going to CloseZone again.
    m_closing = true;
    m_hover->stop();
    hide();
    QCoreApplication::quit();
}

void DownloadWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Smooth scaling stretches the 398 x 280 background to the window's scaled size.
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(rect(), m_background);
}

void DownloadWindow::mousePressEvent(QMouseEvent *event)
{
    // Dragging by the background: the window system moves the window.
    if (windowHandle())
        windowHandle()->startSystemMove();
    event->accept();
}

void DownloadWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        m_session.Form_KeyDown(27);
    else
        QWidget::keyPressEvent(event);
}

void DownloadWindow::closeEvent(QCloseEvent *event)
{
    // Closed by the window system (not by the logic): the close zone's rule.
    if (!m_closing) {
        // The close is refused here. The session's CloseZone rule decides, and if it closes it
        // comes back through Close with m_closing set.
        event->ignore();
        m_session.CloseZone();
        return;
    }
    event->accept();
}

} // namespace ksdownload
