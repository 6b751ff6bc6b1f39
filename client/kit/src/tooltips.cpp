/*
 * Draws custom balloon tooltips: a frameless tool-tip window shaped as a rounded box with a small
 * tail at its top left, sized to its text and placed below the cursor. AddCustomToolTip pairs each
 * control with a BalloonTip and a BalloonWatcher that filters the control's events. The watcher
 * shows the tip on a tooltip request and hides it on leave, clicks, wheel, keys, hiding or
 * deactivation. One outline region serves as the window mask and shapes the painted fill and
 * frame. A single-shot timer hides the tip ShowTime milliseconds after each show.
 */
#include "kit/tooltips.h"

#include "kit/colours.h"
#include "kit/fonts.h"
#include "kit/kithost.h"
#include "kit/skin.h"
#include "tooltips_p.h"

#include "com/error.h"
#include "logger/procedure.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QScreen>
#include <QEvent>
#include <QImage>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace kit {

namespace {

// Measuring and drawing use the same flags, so the measured extent is the area the text is drawn
// in.
constexpr int TextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip | Qt::TextExpandTabs;

// The dark grey of the balloon's frame.
constexpr QColor FrameColour(64, 64, 64);

QString Lines(const QString &text)
{
    QString lines = text;
    // CRLF is replaced first, so a CRLF becomes one line break rather than two.
    lines.replace("\r\n", "\n");
    lines.replace('\r', '\n');
    return lines;
}

QPainterPath OutlinePath(QSizeF size)
{
    QPainterPath body;
    // The body starts 8 pixels down, leaving room for the tail triangle between x 8 and 16 above
    // it.
    body.addRoundedRect(QRectF(0, 8, size.width(), size.height() - 8), 7.5, 7.5);
    QPainterPath tail;
    tail.addPolygon(QPolygonF({QPointF(8, 0), QPointF(8, 8), QPointF(16, 8), QPointF(8, 0)}));
    return body.united(tail);
}

} // namespace

QRect BalloonRect(QPoint cursor, QSize textExtent)
{
    // Margins of 8 pixels each side and 16 above and 8 below surround the text. For example, a
    // cursor at (100, 200) with 80x30 of text gives a 96x54 balloon at (98, 220).
    return QRect(cursor.x() - 2, cursor.y() + 20, textExtent.width() + 16, textExtent.height() + 24);
}

QSize BalloonTextExtent(const QString &text)
{
    return QFontMetrics(BalloonFont()).boundingRect(QRect(), TextFlags, Lines(text)).size();
}

QRegion BalloonOutline(QSize size)
{
    // The pixels a plain fill of the shape covers: the mask and the painting agree to the pixel.
    QImage shape(size, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    QPainter painter(&shape);
    painter.fillPath(OutlinePath(QSizeF(size)), Qt::black);
    painter.end();
    // The alpha mask marks every pixel the fill touched; the bitmap turns that into a region.
    return QRegion(QBitmap::fromImage(shape.createAlphaMask()));
}

QRect BalloonTextRect(QSize size)
{
    // The corners are inclusive, so the rect is 16 narrower and 24 shorter than the balloon. A
    // 96x54 balloon gives (8, 16) to (87, 45), the 80x30 text extent again.
    return QRect(QPoint(8, 16), QPoint(size.width() - 9, size.height() - 9));
}

BalloonTip::BalloonTip(KitHost &host, QWidget *window, QString text)
    : QWidget(window, Qt::ToolTip | Qt::FramelessWindowHint), m_host(host), m_text(Lines(text)),
      m_hideTimer(new QTimer(this))
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFont(BalloonFont());
    m_hideTimer->setSingleShot(true);
    m_hideTimer->setInterval(ShowTime);
    connect(m_hideTimer, &QTimer::timeout, this, &QWidget::hide);
}

void BalloonTip::ShowAt(QPoint globalCursor)
{
    logger::Procedure show(m_host.ErrorEntry(), "basToolTips", "CustomTipProc");
    QRect place;
    show.Run([&] {
        place = BalloonRect(globalCursor, BalloonTextExtent(m_text));
        // Near the screen's edge the tip moves in, away from the cursor, rather than out of sight.
        const QScreen *screen = QGuiApplication::screenAt(globalCursor);
        // When no screen lies under the cursor, the parent's available area bounds the tip
        // instead.
        place.moveTopLeft(PlaceInside(place, screen != nullptr ? screen->availableGeometry() : AvailableArea(parentWidget())));
    });
    show.Run([&] {
        setGeometry(place);
        setMask(BalloonOutline(place.size()));
    });
    show.Run([&] {
        this->show();
        raise();
        update();
        // start restarts a running timer, so each new request gives the tip its full ShowTime
        // again.
        m_hideTimer->start();
    });
}

void BalloonTip::PaintBalloon(QPainter &painter) const
{
    const QRegion outline = BalloonOutline(size());
    // The frame is the outline's own edge pixels, one wide and one high.
    const QRegion inner = outline & outline.translated(1, 0) & outline.translated(-1, 0) & outline.translated(0, 1) &
                          outline.translated(0, -1);
    painter.save();
    for (const QRect &part : outline)
        painter.fillRect(part, SystemQColor(ColourInfoBackground));
    for (const QRect &part : outline - inner)
        painter.fillRect(part, FrameColour);
    painter.setFont(BalloonFont());
    // Engraved: a light copy one pixel right of and below the dark text.
    const QRect text = BalloonTextRect(size());
    painter.setPen(SystemQColor(Colour3DLight));
    painter.drawText(text, TextFlags, m_text);
    painter.setPen(SystemQColor(ColourInfoText));
    painter.drawText(text.translated(-1, -1), TextFlags, m_text);
    painter.restore();
}

void BalloonTip::paintEvent(QPaintEvent *)
{
    logger::Procedure paint(m_host.ErrorEntry(), "basToolTips", "ToolTip_DrawBalloon");
    QPainter painter(this);
    paint.Run([&] { PaintBalloon(painter); });
}

BalloonWatcher::BalloonWatcher(QWidget *control, BalloonTip *tip) : QObject(control), m_tip(tip)
{
    control->installEventFilter(this);
}

bool BalloonWatcher::eventFilter(QObject *watched, QEvent *event)
{
    // Once the tip is gone the watcher passes every event through untouched.
    if (m_tip == nullptr)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ToolTip:
        m_tip->ShowAt(static_cast<QHelpEvent *>(event)->globalPos());
        return true; // no plain tooltip besides the balloon
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::Hide:
    case QEvent::WindowDeactivate:
        m_tip->hide();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void AddCustomToolTip(KitHost &host, QWidget *control, const QString &text, QWidget *window)
{
    logger::Procedure add(host.ErrorEntry(), "basToolTips", "AddCustomToolTip");
    add.Run([&] {
        if (control == nullptr || window == nullptr)
            throw com::Error(com::UnspecifiedError, "", "No control or window for the tip");
        // Tips show while the window is inactive too.
        window->setAttribute(Qt::WA_AlwaysShowToolTips);
        // Neither object is kept here: the window owns the tip and the control owns the watcher.
        new BalloonWatcher(control, new BalloonTip(host, window, text));
    });
}

bool AddCustomToolTips(KitHost &host, QWidget *window, const std::vector<std::pair<QWidget *, QString>> &tips)
{
    // With tooltips disabled in the host, nothing is added and false tells the caller.
    if (!host.InterfaceEnableTooltips())
        return false;
    for (const auto &[control, text] : tips)
        AddCustomToolTip(host, control, text, window);
    return true;
}

} // namespace kit
