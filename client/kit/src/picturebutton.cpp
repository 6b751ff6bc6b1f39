/*
 * A widget that paints whichever picture Picture returns, scaled by a factor, and calls its
 * callback when a left-button press is released inside it. ShowOver and SetPictures change what is
 * shown and trigger a repaint. Presses are accepted so they go no further.
 */
#include "kit/picturebutton.h"

#include <QMouseEvent>
#include <QPainter>

namespace kit {

PictureButton::PictureButton(QWidget *parent, QPixmap rest, QPixmap over, std::function<void()> onClick)
    : QWidget(parent), m_rest(std::move(rest)), m_over(std::move(over)), m_onClick(std::move(onClick))
{
}

void PictureButton::ShowOver(bool over)
{
    // Repaints only when the state changes, so calling this on every hover tick costs nothing
    // while the state stays the same.
    if (m_showsOver != over) {
        m_showsOver = over;
        update();
    }
}

void PictureButton::SetPictureScale(double scale)
{
    m_scale = scale;
    update();
}

void PictureButton::SetPictures(QPixmap rest, QPixmap over)
{
    m_rest = std::move(rest);
    m_over = std::move(over);
    update();
}

void PictureButton::Click()
{
    if (m_onClick)
        m_onClick();
}

void PictureButton::paintEvent(QPaintEvent *)
{
    const QPixmap &picture = Picture();
    if (picture.isNull())
        return;
    QPainter painter(this);
    // Smooths only when scaled; at 1.0 the pixels are drawn as they are.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, m_scale != 1.0);
    painter.scale(m_scale, m_scale);
    painter.drawPixmap(0, 0, picture);
}

void PictureButton::mousePressEvent(QMouseEvent *event)
{
    // Taken here, so that a press on a button never drags the window.
    event->accept();
}

void PictureButton::mouseReleaseEvent(QMouseEvent *event)
{
    // A release outside the button does nothing, so dragging off the button cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Click();
}

} // namespace kit
