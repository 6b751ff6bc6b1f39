/*
 * Draws one pixmap, stretched to fill the widget, and turns a left press followed by a release
 * inside the widget into a click callback. When a mouse-up callback is set, every release goes to
 * it instead and no click is made. m_pressed carries the press through to the release.
 */
#include "main/picturebox.h"

#include <QMouseEvent>
#include <QPainter>

namespace Kestrune {

PictureBox::PictureBox(QWidget *parent) : QWidget(parent) {}

void PictureBox::SetPixmap(const QPixmap &picture)
{
    // The picture it shows already (the hover tick gives every button one on every tick) draws
    // nothing.
    if (picture.cacheKey() == m_picture.cacheKey())
        return;
    m_picture = picture;
    update();
}

void PictureBox::paintEvent(QPaintEvent *)
{
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    // Smoothing is used only when the picture must be stretched, that is, when its size differs
    // from the widget's.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, m_picture.size() != size());
    // The picture's top-left corner at the control's, scaled as the window is.
    const double scale = m_picture.width() > 0 ? double(width()) / m_picture.width() : 1.0;
    const double scaleY = m_picture.height() > 0 ? double(height()) / m_picture.height() : 1.0;
    painter.scale(scale, scaleY);
    painter.drawPixmap(0, 0, m_picture);
}

void PictureBox::mousePressEvent(QMouseEvent *event)
{
    // A press counts only with the left button and a click callback set.
    m_pressed = event->button() == Qt::LeftButton && m_onClick;
    // With a mouse-up callback set, the press is taken here and left to the release.
    if (m_onMouseUp)
        return;
    if (!m_pressed)
        QWidget::mousePressEvent(event);
}

void PictureBox::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_onMouseUp) {
        // Buttons map to 1 for left, 2 for right and 4 for middle; any other button gives 0.
        const int16_t button = event->button() == Qt::LeftButton    ? 1
                               : event->button() == Qt::RightButton ? 2
                               : event->button() == Qt::MiddleButton ? 4
                                                                     : 0;
        m_onMouseUp(button, event->position());
        return;
    }
    // The click fires only if the release lands inside the widget. Releasing outside it cancels
    // the click and passes the event on.
    if (m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        m_pressed = false;
        m_onClick();
        return;
    }
    m_pressed = false;
    QWidget::mouseReleaseEvent(event);
}

} // namespace Kestrune
